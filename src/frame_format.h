// The geometry of a source bitmap and of a frame record, named once.
// Every file and test that needs a size or an offset takes it from here,
// so the format can be read in one place.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Source bitmap: a header that is never examined, then rows of one-byte samples.
constexpr std::size_t BITMAP_HEADER_SIZE = 54;
constexpr std::size_t ROW_SAMPLES = 304;
constexpr std::size_t BITMAP_ROWS = 40;
constexpr std::size_t BITMAP_SIZE = BITMAP_HEADER_SIZE + BITMAP_ROWS * ROW_SAMPLES;

// Picture block: the first PACKED_ROWS rows, four 2-bit levels per byte.
constexpr std::size_t PACKED_ROWS = 39;
constexpr std::size_t SAMPLES_PER_BYTE = 4;
constexpr unsigned LEVEL_BITS = 2;
constexpr unsigned LEVEL_COUNT = 1u << LEVEL_BITS;
// Where the level of sample `position` (0..3) of a group sits in its packed
// byte: the first sample in the two most significant bits.
constexpr unsigned level_shift(std::size_t position) {
    return static_cast<unsigned>((SAMPLES_PER_BYTE - 1 - position) * LEVEL_BITS);
}
constexpr std::size_t PACKED_ROW_SIZE = ROW_SAMPLES / SAMPLES_PER_BYTE;
constexpr std::size_t HALF_ROW_GROUPS = PACKED_ROW_SIZE / 2;  // groups in each half of a row
constexpr std::size_t PICTURE_USED_SIZE = PACKED_ROWS * PACKED_ROW_SIZE;
constexpr std::size_t PICTURE_BLOCK_SIZE = 3072;

// How the device shows a level, and what silence is in the side data (its
// sound, unsigned 8-bit samples).
// The fastest rate a frame file is made or shown at, in frames a second.
constexpr unsigned MAX_FRAME_RATE = 1000;

constexpr std::uint8_t WHITE_GREY = 255;
constexpr std::uint8_t DISPLAY_GREY_STEP = WHITE_GREY / (LEVEL_COUNT - 1);  // level L is grey 85 * L
// Black and white stay black and white in every dither: a picture's own
// extremes, and the pad bars, are never dithered.
constexpr bool is_black_or_white(int grey) { return grey == 0 || grey == WHITE_GREY; }

// The screen the device shows: the packed rows of a record.
constexpr std::size_t SCREEN_WIDTH = ROW_SAMPLES;
constexpr std::size_t SCREEN_ROWS = PACKED_ROWS;
constexpr std::size_t SCREEN_SAMPLES = SCREEN_WIDTH * SCREEN_ROWS;
constexpr std::uint8_t SILENT_SAMPLE = 128;                          // the middle of unsigned 8-bit sound

// Side block: one frame's slice of the side-data file, then a zero tail.
constexpr std::size_t SIDE_DATA_SIZE = 481;
constexpr std::size_t SIDE_BLOCK_SIZE = 512;

// Frame record: picture block, then side block.  No header, no trailer.
constexpr std::size_t RECORD_SIZE = PICTURE_BLOCK_SIZE + SIDE_BLOCK_SIZE;
constexpr std::size_t SIDE_DATA_OFFSET = PICTURE_BLOCK_SIZE;

static_assert(BITMAP_SIZE == 12214, "source bitmap size");
static_assert(PACKED_ROW_SIZE == 76 && PICTURE_USED_SIZE == 2964, "packed rows");
static_assert(PICTURE_USED_SIZE <= PICTURE_BLOCK_SIZE, "picture fits its block");
static_assert(SIDE_DATA_SIZE <= SIDE_BLOCK_SIZE, "side data fits its block");

// Sound samples a second when each frame's side data is its sound: the
// nearest whole rate to SIDE_DATA_SIZE a frame.
inline long sound_sample_rate(double fps) { return std::lround(fps * static_cast<double>(SIDE_DATA_SIZE)); }
static_assert(RECORD_SIZE == 3584, "frame record size");
static_assert(level_shift(0) == 6 && level_shift(3) == 0, "first sample in bits 7-6");

using BitmapBuffer = std::array<std::uint8_t, BITMAP_SIZE>;
using PictureBlock = std::array<std::uint8_t, PICTURE_BLOCK_SIZE>;
using SideBlock = std::array<std::uint8_t, SIDE_BLOCK_SIZE>;
