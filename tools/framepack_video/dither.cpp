// Floyd-Steinberg error diffusion and a 4x4 Bayer pattern, to four greys.
#include "dither.h"

#include <algorithm>
#include <array>

namespace {

// Rounds a frame's samples to the display greys in place, by a fixed pattern or by error
// diffusion. The ordered method looks at one sample and its position alone. Diffusion keeps the
// previous frame's source and result in file-level arrays, so it depends on being given the frames
// of one picture in order, by one thread at a time.
constexpr int GREY_STEP = DISPLAY_GREY_STEP;  // the display greys are its multiples
constexpr std::size_t SAMPLES = PACKED_ROWS * ROW_SAMPLES;
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

std::uint8_t* samples_of(BitmapBuffer& bitmap) { return bitmap.data() + BITMAP_HEADER_SIZE; }

// Adding half a step rounds to the nearest multiple: 42 gives 84 / 85 = 0, and 43 gives 85 / 85 =
// 1, so grey 85. The clamp takes in values that an offset or a diffused error pushed below 0 or
// above the top grey.
int nearest_grey(int value) {
    const int level = std::clamp((value + GREY_STEP / 2) / GREY_STEP, 0, static_cast<int>(LEVEL_COUNT) - 1);
    return level * GREY_STEP;
}

void dither_ordered(std::uint8_t* samples) {
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            std::uint8_t& s = samples[y * ROW_SAMPLES + x];
            // The pattern spreads a step's worth of offsets, centred on zero.
            const int offset = (2 * BAYER[y % 4][x % 4] + 1 - 16) * GREY_STEP / 32;
            // Offsets run from -39 to 39. A sample of 50 becomes 11 at pattern value 0 and rounds
            // to 0, but becomes 89 at pattern value 15 and rounds to 85.
            s = static_cast<std::uint8_t>(nearest_grey(s + offset));
        }
}

// Where the last frame's source and greys are kept, for the rectangle.
std::array<std::uint8_t, SAMPLES> last_source, last_greys;
bool have_last = false;

void dither_diffusion(std::uint8_t* samples) {
    std::size_t top = 0, bottom = PACKED_ROWS, left = 0, right = ROW_SAMPLES;
    if (have_last) {
        // An inside-out rectangle, which the first changed sample turns into a real one. If
        // nothing changed it stays empty, the diffusion loop does not run, and the old greys are
        // given again.
        top = PACKED_ROWS, bottom = 0, left = ROW_SAMPLES, right = 0;
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
                if (samples[y * ROW_SAMPLES + x] != last_source[y * ROW_SAMPLES + x]) {
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                    left = std::min(left, x), right = std::max(right, x + 1);
                }
    }
    // The source must be saved before the samples are overwritten with greys below, or the next
    // call would compare its source with dithered values.
    std::copy(samples, samples + SAMPLES, last_source.begin());
    // Errors flow within the rectangle only; outside it the greys stay.
    std::array<int, SAMPLES> value;
    for (std::size_t i = 0; i < SAMPLES; ++i)
        value[i] = samples[i];
    for (std::size_t y = top; y < bottom; ++y)
        for (std::size_t x = left; x < right; ++x) {
            const std::size_t i = y * ROW_SAMPLES + x;
            const int grey = nearest_grey(value[i]);
            // For a value of 100 the grey is 85 and the error 15; the neighbours get 6, 2, 4 and
            // 0, as integer division drops the rest.
            const int error = value[i] - grey;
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
            last_greys[i] = inside || !have_last ? static_cast<std::uint8_t>(value[i]) : last_greys[i];
            samples[i] = last_greys[i];
        }
    have_last = true;
}

}  // namespace

void dither_to_display_greys(BitmapBuffer& bitmap, Dither method) {
    switch (method) {
    case Dither::none: return;
    case Dither::ordered: dither_ordered(samples_of(bitmap)); return;
    case Dither::diffusion: dither_diffusion(samples_of(bitmap)); return;
    }
}
