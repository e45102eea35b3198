// The search dither: each frame's levels are chosen so that the device's
// picture, blurred as an eye blurs it from close to far, is as close as it
// can be to the source blurred the same way (a direct binary search over
// four levels: one sample's level changed, or two neighbours' swapped,
// wherever that lowers the blurred error, each sample keeping to the two
// levels around its own grey).  A frame starts from the levels of the
// frame before where its source stayed about the same (the sample and its
// block, or the sample alone), and such a sample leaves the level it had
// only where that saves a clear share of error, so a still picture holds
// still even with grain, and a pan's calm parts do not crawl; elsewhere,
// and at a scene cut, it starts afresh from error diffusion around the
// levels kept.
#pragma once

#include <array>
#include <cstdint>

#include "diffusion.h"
#include "frame_format.h"
#include "pass_wavefront.h"
#include "search_sieve.h"

class ErrorSearchDither {
public:
    // Whether the passes look at samples eight at a time first, where the
    // CPU can (the levels are the same either way).
    enum class Sieve { where_available, off };
    // The passes of a frame's search run on `threads` threads, with the
    // same levels on any number.
    explicit ErrorSearchDither(unsigned threads = 1, Sieve sieve = Sieve::where_available);
    // How many of them the frames from now on use (the levels are the same).
    void use_threads(unsigned threads) { threads_used_ = threads; }
    // Replaces each of `samples` by a display grey.  Samples of 0 and 255
    // are given 0 and 255, so black and white areas (the bars of a pad)
    // stay clean.
    void dither(ScreenSamples& samples, bool scene_cut);

    // The eye model's response to a grating of `period` samples along one
    // axis: 1 for a flat grey, less the finer the grating.
    static double eye_response(double period);

    static constexpr int REACH = 3;  // of the blur correlated with itself, in samples
    static constexpr int KERNEL_SIDE = 2 * REACH + 1;
    // The search's own grid has a border of REACH fixed samples all round,
    // so that nothing in it needs to ask where the picture ends.
    static constexpr int GRID_WIDTH = static_cast<int>(SCREEN_WIDTH) + 2 * REACH;
    static constexpr std::size_t GRID_SAMPLES = GRID_WIDTH * (SCREEN_ROWS + 2 * REACH);
    // Motion is told on blocks of MOTION_BLOCK x MOTION_BLOCK samples.
    static constexpr int MOTION_BLOCK = 4;

private:
    void find_moved_blocks(const ScreenSamples& samples, int block_row);
    int search_row(int pass, int y);
    // Pass `pass` weighs grid sample g, changes it where that does better
    // and says whether it did.
    bool weigh_sample(std::size_t g, int pass, std::uint16_t mark);
    void use_sieve_where_it_is_exact(Sieve sieve);
    void change_grey(std::size_t g, int delta, int pass);
    // A frame's preparation, a row at a time.
    void hold_row(const ScreenSamples& samples, int y, bool fresh);
    void start_row(const ScreenSamples& samples, int y, bool fresh);
    void correlate_row(int y);
    void mark_row(int y, bool fresh);  // every sample a change touches may do better
    void prepare_row(const ScreenSamples& samples, bool fresh, int y);
    void search_levels(const ScreenSamples& samples, bool fresh);
    std::int64_t leaving_cost(std::size_t g, int from, int to) const;

    std::array<std::int32_t, KERNEL_SIDE * KERNEL_SIDE> blur_kernel_{};   // the eye's blur correlated with itself
    std::array<std::int16_t, KERNEL_SIDE * KERNEL_SIDE> kernel_16_{};     // the same, for 16-bit products
    std::int32_t centre_ = 0;
    std::int64_t own_cost_ = 0;                    // a^2 centre, for a change of one step
    std::array<std::int64_t, 4> swap_costs_{};  // 2 a^2 (centre - kernel) at each swap partner
    // What a sample owes the frame before's level: nothing (it moved, or
    // the frame is fresh), a little (kept: it stayed about the same since
    // its level was chosen), or more (still: its own grey hardly changed).
    enum class Hold : std::uint8_t { none, kept, still, kinds };
    Hold hold_of(const ScreenSamples& samples, int y, int x) const;
    std::array<std::int64_t, static_cast<std::size_t>(Hold::kinds)> hold_costs_{};  // by Hold
    // What a frame's start needs of a source grey: the lower of the two
    // levels around it, the levels it may take as bits (none where it is
    // fixed: black, white, sparse), and the level black and white are
    // fixed at (FREE_LEVEL for every other grey).
    struct GreyStart {
        std::uint8_t low, allowed, fixed_level;
    };
    std::array<GreyStart, 256> grey_starts_{};
    // Each sample's Hold, and the frame before's level it is held to.
    std::array<std::uint8_t, GRID_SAMPLES> held_{};
    ScreenSamples kept_{};      // the frame before's level where a sample keeps it, else FREE_LEVEL
    ScreenSamples diffused_{};  // diffusion's greys around the kept levels
    // The grid's samples, border and all: the levels (kept from frame to
    // frame), ...
    std::array<std::uint8_t, GRID_SAMPLES> grid_levels_{};
    std::array<std::int16_t, GRID_SAMPLES> grid_errors_{};  // the level's grey less the source, at the start
    std::array<std::int32_t, GRID_SAMPLES> correlation_{};  // the error blurred by blur_kernel_
    // The two levels a sample may take as bits (1 << level); none for a
    // fixed one: black, white, sparse (SPARSE_OFF) and the border.
    std::array<std::uint8_t, GRID_SAMPLES> allowed_{};
    // Which passes weigh each sample (bit p: pass p), a bit for each so
    // that passes running at once each have their own.
    using PassMarks = std::uint16_t;
    std::array<PassMarks, GRID_SAMPLES> marks_{};
    // Those of each of the grid's rows, together, each on a cache line of
    // its own: passes on other threads mark the rows they work on.
    struct alignas(CACHE_LINE_SIZE) RowMarks {
        PassMarks marks = 0;
    };
    std::array<RowMarks, SCREEN_ROWS + 2 * REACH> row_marks_{};
    std::array<std::uint8_t, GRID_SAMPLES> changes_near_{};  // within REACH along the row of an error that changed
    ScreenSamples last_source_{};
    ScreenSamples anchor_{};  // each sample's source when its level was last chosen afresh
    static constexpr int BLOCKS_ACROSS = static_cast<int>(SCREEN_WIDTH) / MOTION_BLOCK;
    std::array<std::uint8_t, BLOCKS_ACROSS*((SCREEN_ROWS + MOTION_BLOCK - 1) / MOTION_BLOCK)> moved_blocks_{};
    bool have_last_ = false;
    bool sieve_ = false;
    SieveCosts sieve_costs_{};
    PassWavefront passes_;
    unsigned threads_used_;
};
