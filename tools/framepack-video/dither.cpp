// A 4x4 Bayer pattern and Floyd-Steinberg error diffusion to four greys;
// the search dither has a file of its own.
#include "dither.h"

#include <algorithm>

namespace {

constexpr int GREY_STEP = DISPLAY_GREY_STEP;  // the display greys are its multiples
constexpr int WHITE = 255;
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

int nearest_grey(int value) {
    const int level = std::clamp((value + GREY_STEP / 2) / GREY_STEP, 0, static_cast<int>(LEVEL_COUNT) - 1);
    return level * GREY_STEP;
}

bool is_extreme(int sample) { return sample == 0 || sample == WHITE; }

void dither_ordered(ScreenSamples& samples) {
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            std::uint8_t& s = samples[y * ROW_SAMPLES + x];
            // The pattern spreads a step's worth of offsets, centred on zero.
            const int offset = (2 * BAYER[y % 4][x % 4] + 1 - 16) * GREY_STEP / 32;
            if (!is_extreme(s))
                s = static_cast<std::uint8_t>(nearest_grey(s + offset));
        }
}

}  // namespace

void DisplayDither::diffuse(ScreenSamples& samples) {
    std::size_t top = 0, bottom = PACKED_ROWS, left = 0, right = ROW_SAMPLES;
    if (have_last_) {
        top = PACKED_ROWS, bottom = 0, left = ROW_SAMPLES, right = 0;
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
                if (samples[y * ROW_SAMPLES + x] != last_source_[y * ROW_SAMPLES + x]) {
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                    left = std::min(left, x), right = std::max(right, x + 1);
                }
    }
    last_source_ = samples;
    // Errors flow within the rectangle only; outside it the greys stay.  A
    // black or white sample takes no error: it stays black or white.
    std::array<int, SCREEN_SAMPLES> value;
    std::copy(samples.begin(), samples.end(), value.begin());
    for (std::size_t y = top; y < bottom; ++y)
        for (std::size_t x = left; x < right; ++x) {
            const std::size_t i = y * ROW_SAMPLES + x;
            const int grey = is_extreme(samples[i]) ? samples[i] : nearest_grey(value[i]);
            const int error = is_extreme(samples[i]) ? 0 : value[i] - grey;
            value[i] = grey;
            if (x + 1 < right)
                value[i + 1] += error * 7 / 16;
            if (y + 1 < bottom) {
                if (x > left)
                    value[i + ROW_SAMPLES - 1] += error * 3 / 16;
                value[i + ROW_SAMPLES] += error * 5 / 16;
                if (x + 1 < right)
                    value[i + ROW_SAMPLES + 1] += error / 16;
            }
        }
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            const std::size_t i = y * ROW_SAMPLES + x;
            const bool inside = y >= top && y < bottom && x >= left && x < right;
            last_greys_[i] = inside || !have_last_ ? static_cast<std::uint8_t>(value[i]) : last_greys_[i];
            samples[i] = last_greys_[i];
        }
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
