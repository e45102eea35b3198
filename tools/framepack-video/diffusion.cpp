// Floyd-Steinberg error diffusion to the display greys.  The error is
// carried in sixteenths of a grey: in whole greys, an error of one or two
// greys would give every neighbour nothing (2 * 7 / 16 is 0), and a grey
// just above a display grey would lose its dots altogether.
#include "diffusion.h"

namespace {

constexpr int SHARES = 16;  // the weights' denominator, and the error's unit
constexpr std::uint32_t SETTLED_SEED = 0x2545F491u;

// The level nearest a value in sixteenths: the same as nearest_level for
// a whole grey.  By comparisons with the points halfway between the
// levels rather than a division: the value's path to the next sample's
// is the one diffusion cannot do at once.
int nearest_level_in_shares(int value) {
    constexpr int HALF = SHARES * DISPLAY_GREY_STEP / 2, STEP_IN_SHARES = SHARES * DISPLAY_GREY_STEP;
    static_assert(LEVEL_COUNT == 4, "three points between four levels");
    return (value >= HALF) + (value >= HALF + STEP_IN_SHARES) + (value >= HALF + 2 * STEP_IN_SHARES);
}

}  // namespace

RowDiffusion::RowDiffusion(const ScreenSamples& samples, const ScreenRect& rect, DiffusionStart start,
                           const ScreenSamples* kept_levels)
    : samples_(samples), rect_(rect), kept_levels_(kept_levels) {
    if (rect.top >= rect.bottom)
        return;
    take_row(rect.top);
    if (start == DiffusionStart::settled) {
        std::uint32_t state = SETTLED_SEED;
        for (std::size_t x = rect.left; x < rect.right; ++x) {
            state = state * 1664525u + 1013904223u;  // a fixed sequence: every run alike
            const int span = SHARES * DISPLAY_GREY_STEP / 2;
            value_[rect.top * SCREEN_WIDTH + x] += static_cast<int>(state >> 8) % span - span / 2;
        }
    }
}

// A row's values before any error reaches them.
void RowDiffusion::take_row(std::size_t y) {
    for (std::size_t x = rect_.left, i = y * SCREEN_WIDTH + x; x < rect_.right; ++x, ++i)
        value_[i] = samples_[i] * SHARES;
}

void RowDiffusion::diffuse_row(std::size_t y, ScreenSamples& greys) {
    if (y + 1 < rect_.bottom)
        take_row(y + 1);
    for (std::size_t x = rect_.left; x < rect_.right; ++x) {
        const std::size_t i = y * SCREEN_WIDTH + x;
        const bool extreme = is_black_or_white(samples_[i]);
        const bool kept = kept_levels_ && (*kept_levels_)[i] != FREE_LEVEL;
        const int grey = extreme ? samples_[i]
                         : kept  ? (*kept_levels_)[i] * DISPLAY_GREY_STEP
                                 : nearest_level_in_shares(value_[i]) * DISPLAY_GREY_STEP;
        const int error = extreme ? 0 : value_[i] - grey * SHARES;
        greys[i] = static_cast<std::uint8_t>(grey);
        if (x + 1 < rect_.right)
            value_[i + 1] += error * 7 / SHARES;
        if (y + 1 < rect_.bottom) {
            if (x > rect_.left)
                value_[i + SCREEN_WIDTH - 1] += error * 3 / SHARES;
            value_[i + SCREEN_WIDTH] += error * 5 / SHARES;
            if (x + 1 < rect_.right)
                value_[i + SCREEN_WIDTH + 1] += error / SHARES;
        }
    }
}

void diffuse_to_greys(const ScreenSamples& samples, const ScreenRect& rect, ScreenSamples& greys,
                      DiffusionStart start, const ScreenSamples* kept_levels) {
    RowDiffusion diffusion(samples, rect, start, kept_levels);
    for (std::size_t y = rect.top; y < rect.bottom; ++y)
        diffusion.diffuse_row(y, greys);
}
