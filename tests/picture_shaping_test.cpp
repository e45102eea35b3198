// Show the picture's shaping part by part: --levels' tone curve maps LOW
// to black and HIGH to white, --levels auto stays within the greys on any
// scene, and --at auto's band reaches either end of the picture, holds
// while it has the action and moves when the action is elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "picture_shaping.h"

namespace {

// A scene cut is a frame unlike the one before: not the same picture
// again, nor the same with grain, nor one that drifted a little; but a
// different picture, and the first frame.
TEST(SceneCut, OnlyAFrameUnlikeTheOneBeforeStartsAScene) {
    const auto picture = [](int shift, int grain, bool inverted) {
        StreamPicture p;
        p.width = 320, p.height = 60;
        p.samples.resize(p.width * p.height);
        for (std::size_t y = 0; y < p.height; ++y)
            for (std::size_t x = 0; x < p.width; ++x) {
                int v = static_cast<int>((x + static_cast<std::size_t>(shift)) * 255 / 400 + y) + (grain != 0 ? static_cast<int>((x * 7 + y * 13) % 5) - 2 : 0);
                v = std::clamp(v, 0, 255);
                p.samples[y * p.width + x] = static_cast<std::uint8_t>(inverted ? 255 - v : v);
            }
        return p;
    };
    const StreamPicture before = picture(0, 0, false);
    struct Case {
        const char* what;
        StreamPicture last, now;
        bool cut;
    };
    const Case cases[] = {
        {"the same picture", before, before, false},
        {"with grain", before, picture(0, 2, false), false},
        {"drifted 3 samples", before, picture(3, 0, false), false},
        {"another picture", before, picture(0, 0, true), true},
        {"the first frame", StreamPicture(), before, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_scene_cut(c.now, c.last), c.cut);
    }
}

TEST(ToneCurve, LowIsBlackHighIsWhiteAndNothingFallsBack) {
    const struct {
        double low, high, gamma;
    } cases[] = {{0, 255, 1}, {16, 235, 1}, {0, 64, 1}, {100, 101, 1}, {16, 235, 1.5}, {16, 235, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ":" + std::to_string(c.high) + " gamma " + std::to_string(c.gamma));
        const auto curve = tone_curve(c.low, c.high, c.gamma);
        EXPECT_EQ(curve[static_cast<std::size_t>(c.low)], 0);
        EXPECT_EQ(curve[static_cast<std::size_t>(c.high)], 255);
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[255], 255);
        EXPECT_TRUE(std::is_sorted(curve.begin(), curve.end()));
    }
    // Gamma above 1 brightens the middle greys.
    EXPECT_GT(tone_curve(0, 255, 1.5)[128], tone_curve(0, 255, 1)[128]);
    EXPECT_EQ(tone_curve(0, 255, 1)[128], 128);
}

TEST(SceneLevels, StayWithinTheGreysOnAnyScene) {
    const struct {
        const char* what;
        std::uint8_t grey;
    } scenes[] = {{"black", 0}, {"dark", 20}, {"middle", 128}, {"bright", 250}, {"white", 255}};
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.what);
        StreamPicture flat;
        flat.width = 320, flat.height = 180;
        flat.samples.assign(flat.width * flat.height, scene.grey);
        SceneLevels levels;
        for (int frame = 0; frame < 100; ++frame) {
            double low = -1, high = -1;
            levels.follow(flat, frame == 0, low, high);
            ASSERT_GE(low, 0);
            ASSERT_LE(high, 255);
            ASSERT_LT(low, high);
            ASSERT_GE(high - low, 47.9);  // never spread narrower than that
        }
    }
}

// A band of `shown` out of `length`, followed over `frames` frames of the
// same motion; where it ends up.
std::size_t settled(ActionBand& band, const std::vector<double>& motion, std::size_t shown, int frames) {
    std::size_t first = 0;
    for (int frame = 0; frame < frames; ++frame)
        first = band.place(motion, std::vector<double>(motion.size(), 0), shown, false);
    return first;
}

std::vector<double> action_at(std::size_t length, std::size_t from, std::size_t to, double amount = 100) {
    std::vector<double> motion(length, 0);
    std::fill(motion.begin() + static_cast<long>(from), motion.begin() + static_cast<long>(to), amount);
    return motion;
}

TEST(ActionBand, ReachesEitherEndOfThePicture) {
    // At a scene cut the band goes straight to the most detailed band: at
    // either end when the detail is there.
    constexpr std::size_t length = 171, shown = 39;
    const struct {
        const char* what;
        std::size_t from, to;
        std::size_t expected;
    } cases[] = {
        {"detail at the bottom edge", length - 10, length, length - shown},
        {"detail at the top edge", 0, 10, 0},
        {"detail in the middle", 80, 90, 65},  // centred on 84.5, the middle of 80 to 89
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ActionBand band;
        EXPECT_EQ(band.place(std::vector<double>(length, 0), action_at(length, c.from, c.to), shown, true), c.expected);
    }
    // Followed, action at the far end brings the band within a sample of it.
    ActionBand band;
    band.place(std::vector<double>(length, 0), std::vector<double>(length, 1), shown, true);
    EXPECT_GE(settled(band, action_at(length, length - 10, length), shown, 200), length - shown - 1);
}

TEST(ActionBand, HoldsWhileItHasTheActionAndMovesWhenItIsElsewhere) {
    constexpr std::size_t length = 171, shown = 39;
    ActionBand band;
    band.place(std::vector<double>(length, 0), std::vector<double>(length, 1), shown, true);
    const std::size_t at_top = settled(band, action_at(length, 10, 30), shown, 200);
    // The action moves a little within the band: it holds.
    EXPECT_EQ(settled(band, action_at(length, 14, 34), shown, 50), at_top);
    // All of it far below: it goes there.
    const std::size_t below = settled(band, action_at(length, 120, 140), shown, 200);
    EXPECT_GT(below, at_top + 60);
    EXPECT_LE(below, 120u);
    EXPECT_GE(below + shown, 140u);
}

// --sharpen works within the picture: with --fit pad the black bars are
// no part of it, so the picture's edge is sharpened as an edge of the
// picture, not brightened against the black beside it.  The picture's
// first column is darker than the rest: sharpened within the picture it
// stays as it is (its neighbours are no darker), against the bar it would
// take the brighter grey of its inner neighbour.
TEST(Sharpen, StaysWithinAPaddedPicture) {
    VideoOptions options;
    options.fit = Fit::pad;
    options.sharpen = 1;
    options.dither = Dither::none;  // the shaped greys themselves
    PictureShaping shaping(options);
    constexpr std::size_t WIDTH = 200, EDGE = 120, INSIDE = 140;
    StreamPicture picture;
    picture.width = WIDTH;
    picture.height = SCREEN_ROWS;
    picture.samples.assign(WIDTH * SCREEN_ROWS, INSIDE);
    for (std::size_t y = 0; y < SCREEN_ROWS; ++y)
        picture.samples[y * WIDTH] = picture.samples[y * WIDTH + WIDTH - 1] = EDGE;
    BitmapBuffer bitmap{};
    shaping.shape(picture, bitmap);
    const std::size_t left = (SCREEN_WIDTH - WIDTH) / 2;
    for (std::size_t y = 0; y < SCREEN_ROWS; ++y) {
        const std::uint8_t* row = bitmap.data() + BITMAP_HEADER_SIZE + y * SCREEN_WIDTH;
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_EQ(row[left - 1], 0) << "the bar";
        EXPECT_EQ(row[left], EDGE) << "the picture's left edge";
        EXPECT_EQ(row[left + 1], INSIDE);
        EXPECT_EQ(row[left + WIDTH - 1], EDGE) << "the picture's right edge";
        EXPECT_EQ(row[left + WIDTH], 0) << "the bar";
    }
}

}  // namespace
