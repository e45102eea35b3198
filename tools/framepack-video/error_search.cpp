// The search dither, in integers, so that every build and every run gives
// the same levels.  What a change at one sample does to the blurred error
// needs only the error blurred by the blur correlated with itself (kept in
// correlation_, updated over the blur's reach by each change): raising
// sample m's grey by a changes the error by 2 a correlation(m) + a^2 centre.
#include "error_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int WIDTH = static_cast<int>(SCREEN_WIDTH);  // in the signed arithmetic of the grid
constexpr int ROWS = static_cast<int>(SCREEN_ROWS);
constexpr int REACH = ErrorSearchDither::REACH;
constexpr int SIDE = ErrorSearchDither::KERNEL_SIDE;
constexpr int STEP = DISPLAY_GREY_STEP;
constexpr int TOP_LEVEL = static_cast<int>(LEVEL_COUNT) - 1;
// The eye's blur: Gaussians for viewing from close (a deviation of 0.7
// samples) to far (1.5), weighted and summed, each cut off at BLUR_REACH.
// Unlike a 3x3 mean, which passes nothing at a period of 3 samples, it
// sees every period the screen can show (docs/dither.md has its response),
// so the search cannot hide its error at one it is blind to.
struct EyeScale {
    double sigma, weight;
};
constexpr EyeScale EYE_MODEL[] = {{0.7, 0.5}, {1.0, 0.3}, {1.5, 0.2}};
constexpr int BLUR_REACH = 2;
constexpr int BLUR_SIDE = 2 * BLUR_REACH + 1;
constexpr double KERNEL_SCALE = 1 << 16;  // the blur correlated with itself, in integers
constexpr double PI = 3.14159265358979323846;
// A sample that takes another level than in the frame before must save
// this share of one level step's own blurred error: grain and noise of a
// grey or two never pay for it, a moving edge does.
constexpr double HOLD_SHARE = 0.05;
// A sample whose own grey changed by less than STILL_GREYS since the frame
// before keeps its level even where the picture around it moves, unless
// leaving it saves STILL_SHARE of a step's error: otherwise a pan's calm
// parts crawl as the levels around them change (measured on pans over
// photographs: 4-10 % of such samples changed level each frame without
// this, 0.5-2.5 % with it).
constexpr int STILL_GREYS = 2;
constexpr double STILL_SHARE = 0.1;
// Where a sample's source moved by more than this since its level was last
// chosen afresh, or the mean of its block of BLOCK x BLOCK samples by more
// than BLOCK_MOVED (grain averages out there, motion does not), its old
// level says nothing: it starts from error diffusion's and owes the frame
// before nothing, so a pan is searched much as a fresh frame would be.
constexpr int MOVED = 16;
constexpr int BLOCK = ErrorSearchDither::MOTION_BLOCK;
constexpr double BLOCK_MOVED = 2.25;
// A sample's hold: its kind above the frame before's level.
constexpr int HELD_LEVEL_BITS = 2;
constexpr int HELD_LEVEL_MASK = (1 << HELD_LEVEL_BITS) - 1;
static_assert(LEVEL_COUNT <= 1u << HELD_LEVEL_BITS, "a level in the bits below a hold's kind");
constexpr int MAX_PASSES = 12;
// A pass works on a row once the pass before has finished this many rows
// past it: a row's changes reach REACH rows up and down from it and the
// row below, so two passes this far apart read and write no row in common.
constexpr int PASS_LAG = 2 * REACH + 2;
// A row is diffused once its holds are done: it diffuses around the levels
// they kept.
constexpr int DIFFUSION_LAG = 1;
// A row is started once its holds and diffusion are done, and started
// REACH rows ahead of the row prepared; the holds of a row read the frame
// before's levels there, which its start replaces.
constexpr int START_LAG = REACH + 1;
static_assert(MAX_PASSES < 16, "a mark for each pass, and one for the pass after the last, in 16 bits");
// How near a display grey a source grey is for its dots to be further
// apart than the blur reaches: one sample in twenty or fewer.
constexpr int SPARSE_OFF = 4;

// The neighbours a sample's level may be swapped with: those after it, so
// that each pair is weighed once a pass (as fast again as all eight, for the
// same error, measured).
constexpr int GRID_WIDTH = ErrorSearchDither::GRID_WIDTH;
constexpr std::size_t NEIGHBOURS = 4;
constexpr int NEIGHBOUR_STEPS[NEIGHBOURS][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr std::size_t NEIGHBOUR_OFFSETS[NEIGHBOURS] = {1, GRID_WIDTH - 1, GRID_WIDTH, GRID_WIDTH + 1};
static_assert(NEIGHBOURS == SIEVE_NEIGHBOURS, "the sieve weighs the same swaps");

using EyeBlur = std::array<double, BLUR_SIDE * BLUR_SIDE>;

std::size_t at(int y, int x) { return static_cast<std::size_t>(y * WIDTH + x); }
std::size_t grid_at(int y, int x) { return static_cast<std::size_t>((y + REACH) * GRID_WIDTH + x + REACH); }

// The lower of the two levels around a grey: a sample takes it or the one
// above.
int lower_level(int grey) { return std::min(grey / STEP, TOP_LEVEL - 1); }

EyeBlur eye_blur() {
    EyeBlur blur{};
    for (const EyeScale& scale : EYE_MODEL) {
        double line[BLUR_SIDE], total = 0;
        for (int x = -BLUR_REACH; x <= BLUR_REACH; ++x)
            total += line[x + BLUR_REACH] = std::exp(-x * x / (2 * scale.sigma * scale.sigma));
        for (int y = 0; y < BLUR_SIDE; ++y)
            for (int x = 0; x < BLUR_SIDE; ++x)
                blur[static_cast<std::size_t>(y * BLUR_SIDE + x)] += scale.weight * line[y] * line[x] / (total * total);
    }
    return blur;
}

}  // namespace

double ErrorSearchDither::eye_response(double period) {
    const EyeBlur blur = eye_blur();
    double response = 0;
    for (int y = 0; y < BLUR_SIDE; ++y)
        for (int x = 0; x < BLUR_SIDE; ++x)
            response += blur[static_cast<std::size_t>(y * BLUR_SIDE + x)] * std::cos(2 * PI * (x - BLUR_REACH) / period);
    return response;
}

ErrorSearchDither::ErrorSearchDither(unsigned threads, Sieve sieve)
    : passes_(threads, ROWS, {0, DIFFUSION_LAG, START_LAG}, PASS_LAG, MAX_PASSES), threads_used_(threads) {
    // The blur correlated with itself: what a change at one sample does to
    // the blurred error at another, REACH away at most.
    // It is the same mirrored either way (the blur is): computed for one
    // quarter and mirrored, so that compute_correlation may rely on it.
    const EyeBlur blur = eye_blur();
    for (int dy = 0; dy <= REACH; ++dy)
        for (int dx = 0; dx <= REACH; ++dx) {
            double sum = 0;
            for (int y = -BLUR_REACH; y <= BLUR_REACH; ++y)
                for (int x = -BLUR_REACH; x <= BLUR_REACH; ++x)
                    if (std::abs(y + dy) <= BLUR_REACH && std::abs(x + dx) <= BLUR_REACH)
                        sum += blur[static_cast<std::size_t>((y + BLUR_REACH) * BLUR_SIDE + x + BLUR_REACH)] *
                               blur[static_cast<std::size_t>((y + dy + BLUR_REACH) * BLUR_SIDE + x + dx + BLUR_REACH)];
            const auto value = static_cast<std::int32_t>(std::lround(sum * KERNEL_SCALE));
            for (const int y : {dy, -dy})
                for (const int x : {dx, -dx})
                    blur_kernel_[static_cast<std::size_t>((y + REACH) * SIDE + x + REACH)] = value;
        }
    centre_ = blur_kernel_[static_cast<std::size_t>(REACH * SIDE + REACH)];
    for (std::size_t k = 0; k < blur_kernel_.size(); ++k)
        kernel_16_[k] = static_cast<std::int16_t>(blur_kernel_[k]);  // the centre, the largest, is under 2^13
    hold_costs_[static_cast<std::size_t>(Hold::kept)] = std::llround(HOLD_SHARE * STEP * STEP * centre_);
    hold_costs_[static_cast<std::size_t>(Hold::still)] = std::llround(STILL_SHARE * STEP * STEP * centre_);
    own_cost_ = static_cast<std::int64_t>(STEP) * STEP * centre_;
    for (std::size_t n = 0; n < NEIGHBOURS; ++n) {
        const std::int32_t kernel =
            blur_kernel_[static_cast<std::size_t>((NEIGHBOUR_STEPS[n][1] + REACH) * SIDE + NEIGHBOUR_STEPS[n][0] + REACH)];
        swap_costs_[n] = 2 * static_cast<std::int64_t>(STEP) * STEP * (centre_ - kernel);
    }
    for (int grey = 0; grey <= 255; ++grey) {
        // Dots of a grey close to a display grey stay where diffusion put
        // them: the blur's reach is shorter than their spacing, and the
        // search would clear them away.
        const int low = lower_level(grey), off = grey - low * STEP;
        const bool sparse = std::min(off, STEP - off) <= SPARSE_OFF;
        const bool extreme = is_black_or_white(grey);
        GreyStart& start = grey_starts_[static_cast<std::size_t>(grey)];
        start.low = static_cast<std::uint8_t>(low);
        start.allowed = static_cast<std::uint8_t>(extreme || sparse ? 0 : (1u << low) | (1u << (low + 1)));
        start.fixed_level = extreme ? static_cast<std::uint8_t>(grey == 0 ? 0 : TOP_LEVEL) : FREE_LEVEL;
    }
    use_sieve_where_it_is_exact(sieve);
}

// The sieve weighs in 32 bits.  A sample's error is at most a step either
// way (its level is one of the two around its grey), so its blurred error
// is at most a step times the kernel's total, and the largest sum the
// sieve makes, a swap's, is two such terms of 2 a c and the costs; where
// that could pass 32 bits the passes weigh every sample themselves.
void ErrorSearchDither::use_sieve_where_it_is_exact(Sieve sieve) {
    std::int64_t kernel_total = 0;
    for (const std::int32_t k : blur_kernel_)
        kernel_total += std::abs(k);
    const std::int64_t change_term = 2 * static_cast<std::int64_t>(STEP) * STEP * kernel_total;  // |2 a c|
    const std::int64_t largest_hold = *std::max_element(hold_costs_.begin(), hold_costs_.end());
    const std::int64_t largest_swap = *std::max_element(swap_costs_.begin(), swap_costs_.end());
    const std::int64_t largest_sum =
        std::max(change_term + largest_hold + own_cost_, 2 * change_term + largest_swap + 2 * largest_hold);
    sieve_ = sieve == Sieve::where_available && largest_sum <= INT32_MAX && search_sieve_available();
    sieve_costs_.twice_step = 2 * STEP;
    sieve_costs_.own = static_cast<std::int32_t>(own_cost_);
    for (std::size_t n = 0; n < NEIGHBOURS; ++n) {
        sieve_costs_.swaps[n] = static_cast<std::int32_t>(swap_costs_[n]);
        sieve_costs_.neighbour_offsets[n] = NEIGHBOUR_OFFSETS[n];
    }
    for (std::size_t kind = 0; kind < hold_costs_.size(); ++kind)
        sieve_costs_.holds[kind] = static_cast<std::int32_t>(hold_costs_[kind]);
}

// Row y of the error blurred by the kernel; the picture's edges end it.
// The errors are kept on the grid, whose border is zero, so that every row
// of the sum is the same loop; the kernel is the same mirrored either way,
// so the rows REACH above and below are added first, and so are the
// columns either side: a third of the products.  The errors and their sums
// (a step each at most, four at most together) and the kernel's values
// (under 2^13) take 16 bits, so the products are 16 by 16 bits, which a
// vector unit of any x86-64 makes eight at a time.
void ErrorSearchDither::correlate_row(int y) {
    std::array<std::int16_t, GRID_WIDTH> rows{};
    std::array<std::int32_t, GRID_WIDTH> sums{};  // the border's sums stay 0
    const std::int16_t* pair = &rows[REACH];
    std::int32_t* out = &sums[REACH];
    for (int dy = 0; dy <= REACH; ++dy) {
        const std::int16_t* above = &grid_errors_[grid_at(y - dy, -REACH)];
        const std::int16_t* below = &grid_errors_[grid_at(y + dy, -REACH)];
        if (dy == 0)
            std::copy(above, above + GRID_WIDTH, rows.begin());
        else
            for (int i = 0; i < GRID_WIDTH; ++i)
                rows[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(above[i] + below[i]);
        const std::int16_t* kernel = &kernel_16_[static_cast<std::size_t>((dy + REACH) * SIDE + REACH)];
        for (int x = 0; x < WIDTH; ++x)
            out[x] += kernel[0] * pair[x];
        for (int dx = 1; dx <= REACH; ++dx)
            for (int x = 0; x < WIDTH; ++x)
                out[x] += kernel[dx] * static_cast<std::int16_t>(pair[x + dx] + pair[x - dx]);
    }
    std::copy(sums.begin(), sums.end(), &correlation_[grid_at(y, -REACH)]);
}

// Marks for the first pass every sample of row y within reach of a
// sample whose error changed (changes_near_, rows REACH below included);
// on a fresh frame, every sample.
void ErrorSearchDither::mark_row(int y, bool fresh) {
    PassMarks* out = &marks_[grid_at(y, -REACH)];
    std::fill_n(out, GRID_WIDTH, fresh ? 1 : 0);
    PassMarks& row_marks = row_marks_[static_cast<std::size_t>(y + REACH)].marks;
    row_marks = fresh ? 1 : 0;
    if (fresh)
        return;
    for (int dy = -REACH; dy <= REACH; ++dy) {
        const std::uint8_t* near = &changes_near_[grid_at(y + dy, -REACH)];
        for (int x = 0; x < GRID_WIDTH; ++x)
            out[x] |= near[x];
    }
    for (int x = REACH; x < REACH + WIDTH; ++x)
        row_marks |= out[x];
}

// Grid sample g's grey goes up by `delta` in pass `pass`: the blurred
// error within reach follows, and every sample there may do better in the
// next pass.
void ErrorSearchDither::change_grey(std::size_t g, int delta, int pass) {
    const auto mark = static_cast<PassMarks>(1u << (pass + 1));
    grid_levels_[g] = static_cast<std::uint8_t>(grid_levels_[g] + delta / STEP);
    const std::size_t grid_row = g / GRID_WIDTH;
    for (std::size_t row = grid_row - REACH; row <= grid_row + REACH; ++row)
        row_marks_[row].marks |= mark;
    for (int dy = -REACH; dy <= REACH; ++dy) {
        const std::int32_t* kernel = &blur_kernel_[static_cast<std::size_t>((dy + REACH) * SIDE + REACH)];
        const std::size_t row = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(g) + dy * GRID_WIDTH);
        std::int32_t* correlation = &correlation_[row];
        PassMarks* marks = &marks_[row];
        for (int dx = -REACH; dx <= REACH; ++dx) {
            correlation[dx] += delta * kernel[dx];
            marks[dx] |= mark;
        }
    }
}

// What moving grid sample g from level `from` to `to` costs in holding
// still: leaving its last frame's level costs, coming back to it saves.
std::int64_t ErrorSearchDither::leaving_cost(std::size_t g, int from, int to) const {
    const int held = held_[g];
    const int last = held & HELD_LEVEL_MASK;
    return hold_costs_[static_cast<std::size_t>(held >> HELD_LEVEL_BITS)] * ((to != last) - (from != last));
}

// Pass `pass` over row y's samples that may do better; how many changed.
// Each sample keeps to the two levels around its source's grey: the search
// then finds lower errors (measured) and a calmer picture.  So a change is
// always one step, +-STEP: a sample's own change costs 2 a c + a^2 centre,
// a swap with neighbour n 2 a (c - c_h) + 2 a^2 (centre - kernel_n), and
// the squares are the same for every sample (own_cost_, swap_costs_).
int ErrorSearchDither::search_row(int pass, int y) {
    int changes = 0;
    const auto mark = static_cast<PassMarks>(1u << pass);
    if ((row_marks_[static_cast<std::size_t>(y + REACH)].marks & mark) == 0)
        return 0;
    const SieveGrids grids{grid_levels_.data(), allowed_.data(), held_.data(), correlation_.data(), marks_.data()};
    for (std::size_t g = grid_at(y, 0), end = g + WIDTH; g < end; ++g) {
        // The sieve passes over what the pass would leave, and stops at the
        // first it would not; after a change, the samples after it are
        // looked at again as the change left them.
        if (sieve_ && g + SIEVE_WIDTH <= end)
            g = sieve_row(grids, g, end, mark, sieve_costs_);
        if (g < end)
            changes += weigh_sample(g, pass, mark);
    }
    return changes;
}

bool ErrorSearchDither::weigh_sample(std::size_t g, int pass, std::uint16_t mark) {
    const int allowed = allowed_[g];
    if ((marks_[g] & mark) == 0 || allowed == 0)
        return false;
    const std::int64_t c = correlation_[g];
    const int level = grid_levels_[g];
    // Up or down a step: towards the one level of the two it has not.
    const int up = (allowed >> (level + 1)) & 1 ? 1 : -1;
    const std::int64_t a = up * STEP;
    const int other_level = level + up;
    // A level of its own (the cost is below 0 where the other level is the
    // nearer to level - c / (STEP centre)); the frame before's is one of
    // the two, so it is this one or the level it has.
    std::int64_t best = 0;
    int best_delta = 0;
    std::size_t partner = g;
    // (A sparse sample is fixed: its dots stay as diffusion made them.)
    const std::int64_t own = 2 * a * c + leaving_cost(g, level, other_level);
    if (own + own_cost_ < 0)
        best = own + own_cost_, best_delta = static_cast<int>(a);
    for (std::size_t n = 0; n < NEIGHBOURS; ++n) {
        const std::size_t h = g + NEIGHBOUR_OFFSETS[n];
        // g takes h's level and h takes g's: +a at g, -a at h; only where h
        // has g's other level and may take g's.
        if (grid_levels_[h] != other_level || ((allowed_[h] >> level) & 1) == 0)
            continue;
        const std::int64_t cost = own - 2 * a * correlation_[h] + swap_costs_[n] + leaving_cost(h, other_level, level);
        if (cost < best)
            best = cost, best_delta = static_cast<int>(a), partner = h;
    }
    if (best_delta == 0)
        return false;
    change_grey(g, best_delta, pass);
    if (partner != g)
        change_grey(partner, -best_delta, pass);
    return true;
}

// Whether each block of a row of blocks moved since its samples' levels
// were chosen afresh: a slow pan moves little from one frame to the next,
// but far in a few.
void ErrorSearchDither::find_moved_blocks(const ScreenSamples& samples, int block_row) {
    for (int bx = 0; bx * BLOCK < WIDTH; ++bx) {
        int now = 0, before = 0, count = 0;
        for (int y = block_row * BLOCK; y < std::min(ROWS, (block_row + 1) * BLOCK); ++y)
            for (int x = bx * BLOCK; x < (bx + 1) * BLOCK; ++x, ++count) {
                now += samples[at(y, x)];
                before += anchor_[at(y, x)];
            }
        moved_blocks_[static_cast<std::size_t>(block_row * BLOCKS_ACROSS + bx)] = std::abs(now - before) > BLOCK_MOVED * count;
    }
}

// How much a sample owes the level it had in the frame before.
ErrorSearchDither::Hold ErrorSearchDither::hold_of(const ScreenSamples& samples, int y, int x) const {
    const std::size_t i = at(y, x);
    const bool still = std::abs(samples[i] - last_source_[i]) < STILL_GREYS;
    const bool moved = std::abs(samples[i] - anchor_[i]) > MOVED ||
                       moved_blocks_[static_cast<std::size_t>(y / BLOCK * BLOCKS_ACROSS + x / BLOCK)];
    return still ? Hold::still : moved ? Hold::none : Hold::kept;
}

// Which samples of row y start from the frame before's level (FREE_LEVEL
// where none does), and what each owes the frame before's level; a fresh
// frame keeps none and owes nothing.  (Without a branch a sample: which way
// each goes is the picture's.)
void ErrorSearchDither::hold_row(const ScreenSamples& samples, int y, bool fresh) {
    if (fresh) {
        std::fill_n(&kept_[at(y, 0)], WIDTH, FREE_LEVEL);
        std::fill_n(&held_[grid_at(y, 0)], WIDTH, 0);
        return;
    }
    if (y % BLOCK == 0)
        find_moved_blocks(samples, y / BLOCK);
    for (int x = 0; x < WIDTH; ++x) {
        const std::size_t i = at(y, x), g = grid_at(y, x);
        const Hold hold = hold_of(samples, y, x);
        const int level = grid_levels_[g];
        held_[g] = static_cast<std::uint8_t>(static_cast<int>(hold) << HELD_LEVEL_BITS | level);
        const int low = grey_starts_[samples[i]].low;
        kept_[i] = hold == Hold::none ? FREE_LEVEL : static_cast<std::uint8_t>(std::clamp(level, low, low + 1));
    }
}

// Each sample of row y's level to start the search from (its kept one, or
// diffusion's), its error and what it may become; where samples' errors
// changed from the frame before, spread along the row.
void ErrorSearchDither::start_row(const ScreenSamples& samples, int y, bool fresh) {
    // Whether each sample's error changed, with REACH samples either side
    // of the grid's border, so that the spreading needs no bounds.
    std::array<std::uint8_t, WIDTH + 4 * REACH> changed{};
    for (int x = 0; x < WIDTH; ++x) {
        const std::size_t i = at(y, x), g = grid_at(y, x);
        const GreyStart& start = grey_starts_[samples[i]];
        const bool moved = kept_[i] == FREE_LEVEL;
        const int last = grid_levels_[g];  // the frame before's, where it was kept
        if (moved)
            anchor_[i] = samples[i];
        // The two levels around the source's grey, and no other: a grey
        // between 85 and 170 is never shown as 0 and 255; black and white
        // as they are.
        const int around = std::clamp(diffused_[i] / STEP, static_cast<int>(start.low), start.low + 1);
        const int level = start.fixed_level == FREE_LEVEL ? around : start.fixed_level;
        allowed_[g] = start.allowed;
        grid_levels_[g] = static_cast<std::uint8_t>(level);
        const int error = level * STEP - samples[i];
        grid_errors_[g] = static_cast<std::int16_t>(error);
        changed[static_cast<std::size_t>(x + 2 * REACH)] = fresh || moved || error != last * STEP - last_source_[i];
    }
    std::uint8_t* near = &changes_near_[grid_at(y, -REACH)];
    for (int x = 0; x < GRID_WIDTH; ++x) {
        std::uint8_t any = 0;
        for (int d = 0; d < SIDE; ++d)
            any |= changed[static_cast<std::size_t>(x + d)];
        near[x] = any;
    }
}

// Makes row y ready for the first pass: rows are started REACH ahead of
// it, since its blurred error and its marks need the errors REACH below.
void ErrorSearchDither::prepare_row(const ScreenSamples& samples, bool fresh, int y) {
    for (int r = y == 0 ? 0 : y + REACH; r <= std::min(ROWS - 1, y + REACH); ++r)
        start_row(samples, r, fresh);
    correlate_row(y);
    mark_row(y, fresh);
}

// The samples not kept start from Floyd-Steinberg, diffused around the
// kept ones so that it makes up for their error.  Only samples within
// reach of an error that changed may do better than they did: elsewhere
// the frame before's levels stand.  The preparation is in three stages, so
// that the holds of a row, the diffusion of the rows above and the start
// of those above them go on at once.
void ErrorSearchDither::search_levels(const ScreenSamples& samples, bool fresh) {
    RowDiffusion diffusion(samples, ScreenRect(), DiffusionStart::settled, fresh ? nullptr : &kept_);
    // The blurred error of the border: what the changes near it added
    // last frame goes.
    std::fill_n(correlation_.begin(), grid_at(0, -REACH), 0);
    std::fill(correlation_.begin() + static_cast<std::ptrdiff_t>(grid_at(ROWS, -REACH)), correlation_.end(), 0);
    const std::vector<PassWavefront::PrepareRow> preparation = {
        [&](int y) { hold_row(samples, y, fresh); },
        [&](int y) { diffusion.diffuse_row(static_cast<std::size_t>(y), diffused_); },
        [&](int y) { prepare_row(samples, fresh, y); }};
    passes_.run(preparation, [this](int pass, int row) { return search_row(pass, row); }, threads_used_);
    last_source_ = samples;
    have_last_ = true;
}

void ErrorSearchDither::dither(ScreenSamples& samples, bool scene_cut) {
    const bool fresh = !have_last_ || scene_cut;
    // The same source as the frame before keeps the same levels: nothing
    // could do better than last time.
    if (fresh || samples != last_source_)
        search_levels(samples, fresh);
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < WIDTH; ++x)
            samples[at(y, x)] = static_cast<std::uint8_t>(grid_levels_[grid_at(y, x)] * STEP);
}
