// Show that framepack-video's dithers do what their names say, against
// models written here from the textbook definitions: the ordered dither
// follows the recursive 4x4 Bayer index matrix; diffusion is
// Floyd-Steinberg with its four weights where they belong on a first
// frame; on later frames every changed sample, up to the last row and
// column, is dithered again and a still frame keeps its greys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "dither.h"

namespace {

constexpr int GREY_STEP = 85;

std::uint8_t& sample(BitmapBuffer& b, std::size_t y, std::size_t x) { return b[BITMAP_HEADER_SIZE + y * ROW_SAMPLES + x]; }

int nearest(int value) { return std::clamp((value + GREY_STEP / 2) / GREY_STEP, 0, 3) * GREY_STEP; }

// The index matrix of order 4 built from that of order 2, as Bayer defines it.
int bayer_index(std::size_t y, std::size_t x) {
    const int two[2][2] = {{0, 2}, {3, 1}};
    return 4 * two[y % 2][x % 2] + two[(y / 2) % 2][(x / 2) % 2];
}

BitmapBuffer flat(std::uint8_t grey) {
    BitmapBuffer b{};
    for (std::size_t y = 0; y < BITMAP_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            sample(b, y, x) = grey;
    return b;
}

TEST(Dither, OrderedFollowsTheBayerMatrix) {
    for (int grey : {10, 64, 100, 128, 200, 250}) {
        SCOPED_TRACE(grey);
        BitmapBuffer b = flat(static_cast<std::uint8_t>(grey));
        dither_to_display_greys(b, Dither::ordered);
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
                const int offset = (2 * bayer_index(y, x) + 1 - 16) * GREY_STEP / 32;
                ASSERT_EQ(sample(b, y, x), nearest(grey + offset)) << "row " << y << ", column " << x;
            }
    }
}

TEST(Dither, DiffusionIsFloydSteinbergOnAFirstFrame) {
    std::mt19937 pick(11);
    BitmapBuffer b{};
    for (std::size_t y = 0; y < BITMAP_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            sample(b, y, x) = static_cast<std::uint8_t>(pick());
    // The textbook: each sample's error goes 7/16 right, 3/16 below left,
    // 5/16 below and 1/16 below right, within the picture.
    std::vector<int> value(PACKED_ROWS * ROW_SAMPLES);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            value[y * ROW_SAMPLES + x] = sample(b, y, x);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            int& v = value[y * ROW_SAMPLES + x];
            const int error = v - nearest(v);
            v = nearest(v);
            const auto spread = [&](std::size_t yy, std::size_t xx, int sixteenths) {
                if (yy < PACKED_ROWS && xx < ROW_SAMPLES)
                    value[yy * ROW_SAMPLES + xx] += error * sixteenths / 16;
            };
            spread(y, x + 1, 7);
            if (x > 0)
                spread(y + 1, x - 1, 3);
            spread(y + 1, x, 5);
            spread(y + 1, x + 1, 1);
        }
    dither_to_display_greys(b, Dither::diffusion);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            ASSERT_EQ(sample(b, y, x), value[y * ROW_SAMPLES + x]) << "row " << y << ", column " << x;
}

TEST(Dither, LaterFramesRedoEveryChangedSampleAndKeepTheRest) {
    BitmapBuffer first = flat(0);
    dither_to_display_greys(first, Dither::diffusion);
    // A still frame: the same greys.
    BitmapBuffer still = flat(0);
    dither_to_display_greys(still, Dither::diffusion);
    EXPECT_TRUE(still == first);
    // White in the last used row and the last column: the corners of the
    // changed rectangle, both dithered again.
    BitmapBuffer changed = flat(0);
    for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
        sample(changed, PACKED_ROWS - 1, x) = 255;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        sample(changed, y, ROW_SAMPLES - 1) = 255;
    dither_to_display_greys(changed, Dither::diffusion);
    for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
        EXPECT_EQ(sample(changed, PACKED_ROWS - 1, x), 255) << "last row, column " << x;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        EXPECT_EQ(sample(changed, y, ROW_SAMPLES - 1), 255) << "last column, row " << y;
    EXPECT_EQ(sample(changed, 0, 0), 0);
}

}  // namespace
