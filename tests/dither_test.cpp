// Show that framepack-video's dithers do what their names say, against
// models written here from the textbook definitions: the ordered dither
// follows the recursive 4x4 Bayer index matrix; diffusion is
// Floyd-Steinberg with its four weights where they belong on a first
// frame; on later frames every changed sample, up to the last row and
// column, is dithered again and a still frame keeps its greys.  The search
// gives only the four greys, keeps a flat grey's tone and holds a repeated
// frame; every mode leaves black and white as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dither.h"
#include "picture_shaping.h"

namespace {

constexpr int GREY_STEP = 85;

std::uint8_t& sample(ScreenSamples& b, std::size_t y, std::size_t x) { return b[y * ROW_SAMPLES + x]; }

int nearest(int value) { return std::clamp((value + GREY_STEP / 2) / GREY_STEP, 0, 3) * GREY_STEP; }

// The index matrix of order 4 built from that of order 2, as Bayer defines it.
int bayer_index(std::size_t y, std::size_t x) {
    const int two[2][2] = {{0, 2}, {3, 1}};
    return 4 * two[y % 2][x % 2] + two[(y / 2) % 2][(x / 2) % 2];
}

ScreenSamples flat(std::uint8_t grey) {
    ScreenSamples b;
    b.fill(grey);
    return b;
}

void dither_once(ScreenSamples& b, Dither method) { DisplayDither(method).dither(b, true); }

bool display_greys_only(const ScreenSamples& b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t s) { return s % GREY_STEP == 0; });
}

// Random greys in smooth patches, with black and white among them.
ScreenSamples patchy(unsigned seed) {
    std::mt19937 pick(seed);
    ScreenSamples b;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            sample(b, y, x) = static_cast<std::uint8_t>(x < 20 ? 0 : x >= 280 ? 255 : (x * 7 + y * 13 + pick() % 9) % 256);
    return b;
}

TEST(Dither, OrderedFollowsTheBayerMatrix) {
    // Every grey but black and white: each entry of the matrix decides some
    // grey's level somewhere.
    for (int grey = 1; grey < 255; ++grey) {
        SCOPED_TRACE(grey);
        ScreenSamples b = flat(static_cast<std::uint8_t>(grey));
        dither_once(b, Dither::ordered);
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
                const int offset = (2 * bayer_index(y, x) + 1 - 16) * GREY_STEP / 32;
                ASSERT_EQ(sample(b, y, x), nearest(grey + offset)) << "row " << y << ", column " << x;
            }
    }
}

TEST(Dither, DiffusionIsFloydSteinbergOnAFirstFrame) {
    std::mt19937 pick(11);
    ScreenSamples b{};
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            sample(b, y, x) = static_cast<std::uint8_t>(pick());
    // The textbook: each sample's error goes 7/16 right, 3/16 below left,
    // 5/16 below and 1/16 below right, within the picture; but black and
    // white stay as they are and take no error.
    std::vector<int> value(PACKED_ROWS * ROW_SAMPLES);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            value[y * ROW_SAMPLES + x] = sample(b, y, x);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            int& v = value[y * ROW_SAMPLES + x];
            const bool extreme = sample(b, y, x) == 0 || sample(b, y, x) == 255;
            const int error = extreme ? 0 : v - nearest(v);
            v = extreme ? sample(b, y, x) : nearest(v);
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
    dither_once(b, Dither::diffusion);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            ASSERT_EQ(sample(b, y, x), value[y * ROW_SAMPLES + x]) << "row " << y << ", column " << x;
}

TEST(Dither, LaterFramesRedoEveryChangedSampleAndKeepTheRest) {
    DisplayDither diffusion(Dither::diffusion);
    ScreenSamples first = flat(100);
    diffusion.dither(first, true);
    // A still frame: the same greys.
    ScreenSamples still = flat(100);
    diffusion.dither(still, false);
    EXPECT_TRUE(still == first);
    // White in the last used row and the last column: the corners of the
    // changed rectangle, both dithered again.
    ScreenSamples changed = flat(100);
    for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
        sample(changed, PACKED_ROWS - 1, x) = 255;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        sample(changed, y, ROW_SAMPLES - 1) = 255;
    diffusion.dither(changed, false);
    for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
        EXPECT_EQ(sample(changed, PACKED_ROWS - 1, x), 255) << "last row, column " << x;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        EXPECT_EQ(sample(changed, y, ROW_SAMPLES - 1), 255) << "last column, row " << y;
    EXPECT_EQ(sample(changed, 0, 0), first[0]);
}

TEST(Dither, BlackAndWhiteStayInEveryMode) {
    for (Dither method : {Dither::none, Dither::ordered, Dither::diffusion, Dither::search}) {
        SCOPED_TRACE(static_cast<int>(method));
        const ScreenSamples source = patchy(5);
        ScreenSamples b = source;
        dither_once(b, method);
        for (std::size_t i = 0; i < SCREEN_SAMPLES; ++i)
            if (source[i] == 0 || source[i] == 255) {
                ASSERT_EQ(b[i], source[i]) << "sample " << i;
            }
    }
}

TEST(Dither, SearchGivesTheFourGreysAndKeepsAFlatGreysTone) {
    for (int grey : {1, 30, 64, 100, 128, 170, 200, 254}) {
        SCOPED_TRACE(grey);
        ScreenSamples b = flat(static_cast<std::uint8_t>(grey));
        dither_once(b, Dither::search);
        ASSERT_TRUE(display_greys_only(b));
        double sum = 0;
        for (std::uint8_t s : b)
            sum += s;
        EXPECT_NEAR(sum / SCREEN_SAMPLES, grey, 1.0);
    }
    ScreenSamples b = patchy(9);
    dither_once(b, Dither::search);
    EXPECT_TRUE(display_greys_only(b));
}

TEST(Dither, SearchHoldsARepeatedFrameAndFollowsAChangedOne) {
    DisplayDither search(Dither::search);
    ScreenSamples first = patchy(3);
    search.dither(first, true);
    ScreenSamples again = patchy(3);
    search.dither(again, false);
    EXPECT_TRUE(again == first);
    // A frame gone white from column 100 on, with no cut: the old levels
    // there give way.
    ScreenSamples changed = patchy(3);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 100; x < ROW_SAMPLES; ++x)
            sample(changed, y, x) = 250;
    search.dither(changed, false);
    EXPECT_TRUE(display_greys_only(changed));
    std::size_t white = 0;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 100; x < ROW_SAMPLES; ++x)
            white += sample(changed, y, x) == 255;
    EXPECT_GT(white, (ROW_SAMPLES - 100) * PACKED_ROWS * 9 / 10);
}

// --sharpen steepens an edge but draws no halo: each sample stays within
// the greys of its neighbourhood, and outside the picture nothing moves.
TEST(Sharpen, SteeperEdgesWithoutHalos) {
    const struct {
        const char* what;
        std::vector<int> row;       // one row of the picture, repeated on every row
        std::vector<int> expected;  // -1: no expectation but the range
    } cases[] = {
        {"a dark stroke on light ground keeps both greys", {200, 200, 40, 200, 200}, {200, 200, 40, 200, 200}},
        {"a soft edge gets steeper", {50, 50, 75, 125, 150, 150}, {50, 50, 67, 133, 150, 150}},
        {"a flat grey stays", {120, 120, 120, 120}, {120, 120, 120, 120}},
        {"an even ramp stays", {100, 110, 120, 130, 140}, {100, 110, 120, 130, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenSamples screen;
        screen.fill(7);  // the pad around the picture
        const std::size_t left = 10, top = 5, width = c.row.size(), height = 6;
        for (std::size_t y = top; y < top + height; ++y)
            for (std::size_t x = 0; x < width; ++x)
                screen[y * SCREEN_WIDTH + left + x] = static_cast<std::uint8_t>(c.row[x]);
        const ScreenSamples before = screen;
        sharpen(screen, left, top, width, height, 1.0);
        for (std::size_t x = 0; x < width; ++x) {
            SCOPED_TRACE(x);
            const int got = screen[(top + 2) * SCREEN_WIDTH + left + x];
            const int low = *std::min_element(c.row.begin() + static_cast<long>(x == 0 ? 0 : x - 1),
                                              c.row.begin() + static_cast<long>(std::min(x + 2, width)));
            const int high = *std::max_element(c.row.begin() + static_cast<long>(x == 0 ? 0 : x - 1),
                                               c.row.begin() + static_cast<long>(std::min(x + 2, width)));
            EXPECT_GE(got, low);
            EXPECT_LE(got, high);
            EXPECT_EQ(got, c.expected[x]);
        }
        for (std::size_t i = 0; i < SCREEN_SAMPLES; ++i) {
            const std::size_t x = i % SCREEN_WIDTH, y = i / SCREEN_WIDTH;
            if (x < left || x >= left + width || y < top || y >= top + height) {
                ASSERT_EQ(screen[i], before[i]) << "outside the picture, at " << x << "," << y;
            }
        }
    }
}

}  // namespace
