// A 4x4 Bayer pattern, and Floyd-Steinberg error diffusion (diffusion.h)
// over the rectangle that changed; the search dither has a file of its own.
#include "dither.h"

#include <algorithm>

namespace {

constexpr int GREY_STEP = DISPLAY_GREY_STEP;  // the display greys are its multiples
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

void dither_ordered(ScreenSamples& samples) {
    for (std::size_t y = 0; y < SCREEN_ROWS; ++y)
        for (std::size_t x = 0; x < SCREEN_WIDTH; ++x) {
            std::uint8_t& s = samples[y * SCREEN_WIDTH + x];
            // The pattern spreads a step's worth of offsets, centred on zero.
            const int offset = (2 * BAYER[y % 4][x % 4] + 1 - 16) * GREY_STEP / 32;
            if (!is_black_or_white(s))
                s = static_cast<std::uint8_t>(nearest_level(s + offset) * GREY_STEP);
        }
}

}  // namespace

void DisplayDither::diffuse(ScreenSamples& samples) {
    ScreenRect changed;
    if (have_last_) {
        changed = {SCREEN_ROWS, 0, SCREEN_WIDTH, 0};
        for (std::size_t y = 0; y < SCREEN_ROWS; ++y)
            for (std::size_t x = 0; x < SCREEN_WIDTH; ++x)
                if (samples[y * SCREEN_WIDTH + x] != last_source_[y * SCREEN_WIDTH + x]) {
                    changed.top = std::min(changed.top, y), changed.bottom = std::max(changed.bottom, y + 1);
                    changed.left = std::min(changed.left, x), changed.right = std::max(changed.right, x + 1);
                }
    }
    last_source_ = samples;
    // Errors flow within the rectangle only; outside it the greys stay.
    diffuse_to_greys(samples, changed, last_greys_);
    samples = last_greys_;
    have_last_ = true;
}

void DisplayDither::dither(ScreenSamples& samples, bool scene_cut) {
    switch (method_) {
    case Dither::none: return;
    case Dither::ordered: dither_ordered(samples); return;
    case Dither::diffusion: diffuse(samples); return;
    case Dither::search: search_.dither(samples, scene_cut); return;
    }
}
