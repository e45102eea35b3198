// The 39 shown rows of a frame as the dithers take them, and the
// Floyd-Steinberg error diffusion to the four display greys that the
// diffusion dither and the search dither's fresh start share.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "frame_format.h"

using ScreenSamples = std::array<std::uint8_t, SCREEN_SAMPLES>;  // row by row

// The display level nearest a grey (the greys are multiples of 85).
inline int nearest_level(int grey) {
    return std::clamp((grey + DISPLAY_GREY_STEP / 2) / DISPLAY_GREY_STEP, 0, static_cast<int>(LEVEL_COUNT) - 1);
}

// Rows top to bottom-1, columns left to right-1.
struct ScreenRect {
    std::size_t top = 0, bottom = SCREEN_ROWS, left = 0, right = SCREEN_WIDTH;
};

// Floyd-Steinberg over `rect` of `samples`, into the same places of
// `greys`: each sample's error goes 7/16 right, 3/16 below left, 5/16 below
// and 1/16 below right, within the rectangle only.  A black or white sample
// stays black or white and takes no error.
// With `settled`, the rectangle's first row starts with an error of its
// own, the same every run, as if rows above had been diffused: a flat grey
// then gets no row of dots where the error first piles up.
// With `kept_levels`, a sample whose entry is a level (not FREE_LEVEL)
// takes that level and passes its error on, so that the samples around it
// make up for it.
enum class DiffusionStart { plain, settled };
constexpr std::uint8_t FREE_LEVEL = 0xFF;
void diffuse_to_greys(const ScreenSamples& samples, const ScreenRect& rect, ScreenSamples& greys,
                      DiffusionStart start = DiffusionStart::plain, const ScreenSamples* kept_levels = nullptr);

// The same a row at a time, the rows of `rect` in order, so that what
// follows a row may begin before the rows below it are diffused.  A row's
// kept levels are read when the row is diffused.
class RowDiffusion {
public:
    RowDiffusion(const ScreenSamples& samples, const ScreenRect& rect, DiffusionStart start,
                 const ScreenSamples* kept_levels);
    void diffuse_row(std::size_t y, ScreenSamples& greys);

private:
    void take_row(std::size_t y);

    const ScreenSamples& samples_;
    const ScreenRect rect_;
    const ScreenSamples* kept_levels_;
    std::array<int, SCREEN_SAMPLES> value_;  // in sixteenths of a grey, the error passed on included
};
