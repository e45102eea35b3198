// Show that framepack-video's picture is what its options say, with real
// ffmpeg clips: the bars of a pad and the video's black and white are
// levels 0 and 3 in every dither; a picture of 2:1 pixels keeps its shape;
// --levels spreads a dark ramp over the four levels, --sharpen 0 changes
// nothing; a crop shows the band where it lies in the picture that covers
// the screen; --at auto keeps a moving disc in the band and holds still on
// a still picture.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(VideoPicture, Posix) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg and a POSIX shell (see WindowsVideo)"; }

#else

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t SHOWN = PACKED_ROWS * ROW_SAMPLES;
const char* const DITHERS[] = {"none", "ordered", "diffusion", "search"};

class VideoPicture : public VideoFiles {
protected:
    // The frame file made from `clip` with `options` (no sound).
    Bytes convert(std::vector<std::string> options) {
        options.insert(options.end(), {"--no-sound", clip, frames});
        const RunResult run = run_video(options);
        EXPECT_EQ(run.status, 0) << run.err;
        return read_file(frames);
    }
    std::size_t frame_count(const Bytes& file) const { return file.size() / RECORD_SIZE; }
};

// How many samples of frame k have each level.
std::array<std::size_t, LEVEL_COUNT> level_counts(const Bytes& file, std::size_t k) {
    std::array<std::size_t, LEVEL_COUNT> counts{};
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            ++counts[level_of(file, k, y, x)];
    return counts;
}

TEST_F(VideoPicture, PadBarsAndTheVideosBlackAndWhiteAreLevelsZeroAndThree) {
    SKIP_WITHOUT_FFMPEG();
    // 4:3, TV range: black left half, white right half, a grey ramp between
    // the two in the middle rows only.
    make_lavfi_clip(clip,
                    "color=black:s=320x240:r=25:d=0.4,drawbox=c=white:t=fill:x=160:y=0:w=160:h=240,"
                    "drawbox=c=gray:t=fill:x=80:y=100:w=160:h=40,format=yuv420p",
                    "", "-c:v ffv1");
    // The pad: 4:3 at 39 rows is 52 columns, centred.
    const std::size_t left = (ROW_SAMPLES - 52) / 2, right = left + 52;
    for (const char* dither : DITHERS) {
        SCOPED_TRACE(dither);
        const Bytes file = convert({"--fit", "pad", "--dither", dither});
        ASSERT_EQ(frame_count(file), 10u);
        for (std::size_t k = 0; k < frame_count(file); ++k)
            for (std::size_t y = 0; y < PACKED_ROWS; ++y)
                for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
                    if (x < left || x >= right) {
                        ASSERT_EQ(level_of(file, k, y, x), 0u) << "bar, frame " << k << " row " << y << " column " << x;
                    }
        // Stretched, the top rows are black and white halves only.
        const Bytes stretched = convert({"--fit", "stretch", "--dither", dither});
        for (std::size_t y = 0; y < 12; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
                const unsigned level = level_of(stretched, 0, y, x);
                const bool black_side = x < ROW_SAMPLES / 2 - 1, white_side = x > ROW_SAMPLES / 2;
                if (black_side || white_side) {
                    ASSERT_EQ(level, black_side ? 0u : 3u) << "row " << y << " column " << x;
                }
            }
    }
}

TEST_F(VideoPicture, PixelsOfAnotherShapeKeepThePicturesShape) {
    SKIP_WITHOUT_FFMPEG();
    // 160x90 with pixels twice as wide as high: shown 320x90, so padded to
    // 39 rows it is 139 columns wide (69 if the pixels were square).
    make_lavfi_clip(clip, "color=white:s=160x90:r=25:d=0.2,setsar=2/1", "", "-c:v ffv1");
    const Bytes file = convert({"--fit", "pad"});
    std::size_t white = 0;
    for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
        white += level_of(file, 0, PACKED_ROWS / 2, x) == 3;
    EXPECT_NEAR(static_cast<double>(white), 139, 1);
}

TEST_F(VideoPicture, LevelsSpreadADarkRampOverTheFourLevels) {
    SKIP_WITHOUT_FFMPEG();
    // Greys 0 to 64 from left to right: levels 0 and 1 as it is (and a
    // very few 2s where the search finds them closer).
    make_lavfi_clip(clip, "color=black:s=608x78:r=25:d=0.4,format=gray,geq=lum='X*64/607'", "", "-c:v ffv1");
    const auto as_is = level_counts(convert({}), 0);
    EXPECT_LT(as_is[2] + as_is[3], SHOWN / 100);
    for (const char* levels : {"auto", "0:64"}) {
        SCOPED_TRACE(levels);
        const auto spread = level_counts(convert({"--levels", levels}), 0);
        for (std::size_t level = 0; level < LEVEL_COUNT; ++level)
            EXPECT_GT(spread[level], SHOWN / 8) << "level " << level;
    }
    // A gamma above 1 brightens: more samples above level 0.
    const auto brighter = level_counts(convert({"--gamma", "2"}), 0);
    EXPECT_LT(brighter[0], as_is[0] * 3 / 4);
}

TEST_F(VideoPicture, SharpenZeroChangesNothing) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x180:r=25:d=0.4", "", "-c:v ffv1");
    const Bytes plain = convert({});
    EXPECT_TRUE(convert({"--sharpen", "0"}) == plain);
    EXPECT_FALSE(convert({"--sharpen", "1"}) == plain);
}

// Where a source of `source` rows (or columns), shown as `covered` of the
// picture that covers the screen, shows on the screen's `shown` rows from
// `first` on: for each, whether it falls wholly inside a white stripe
// (`white`), wholly inside a black one, or across an edge (nullopt).
std::vector<std::optional<bool>> stripes_shown(std::size_t source, std::size_t covered, std::size_t first,
                                                std::size_t shown, const std::function<bool(double)>& white) {
    std::vector<std::optional<bool>> on_screen;
    const double step = static_cast<double>(source) / static_cast<double>(covered);
    for (std::size_t r = 0; r < shown; ++r) {
        // The area the scaler averages, with half a source row to spare.
        const double from = static_cast<double>(first + r) * step - 0.5, to = from + step + 1;
        const bool starts_white = white(std::max(from, 0.0));
        bool same = true;
        for (double at = std::max(from, 0.0); at < std::min(to, static_cast<double>(source)); at += 0.25)
            same = same && white(at) == starts_white;
        on_screen.push_back(same ? std::optional<bool>(starts_white) : std::nullopt);
    }
    return on_screen;
}

TEST_F(VideoPicture, CropShowsTheBandAtItsPlaceInTheCoveringPicture) {
    SKIP_WITHOUT_FFMPEG();
    // Stripes ten source rows (or columns) wide, one white in three: the
    // screen shows them where scaling the whole picture to cover the screen
    // and cutting the band from it puts them, to the row, at the top, the
    // middle and the bottom of a 16:9 picture (171 rows covered, 39 shown),
    // and in the middle of one wider than the screen (624 columns covered).
    constexpr int STRIPE = 10, PERIOD = 3;  // in source rows, and in stripes
    const auto white = [](double at) { return static_cast<long>(at / STRIPE) % PERIOD == 0; };
    struct Case {
        const char* at;
        bool across;  // stripes across the picture, or down it
        const char* size;
        std::size_t source, covered, first;
    };
    const Case cases[] = {
        {"top", true, "640x360", 360, 171, 0},
        {"middle", true, "640x360", 360, 171, 66},
        {"bottom", true, "640x360", 360, 171, 132},
        {"middle", false, "1600x100", 1600, 624, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " at " + c.at);
        const std::string axis = c.across ? "Y" : "X";
        make_lavfi_clip(clip,
                        std::string("color=black:s=") + c.size + ":r=25:d=0.2,format=gray,geq=lum='if(eq(mod(floor(" +
                            axis + "/" + std::to_string(STRIPE) + ")," + std::to_string(PERIOD) + "),0),235,16)'",
                        "", "-c:v ffv1");
        const Bytes file = convert({"--at", c.at, "--dither", "none"});
        ASSERT_EQ(frame_count(file), 5u);
        const std::size_t shown = c.across ? PACKED_ROWS : ROW_SAMPLES;
        const auto expected = stripes_shown(c.source, c.covered, c.first, shown, white);
        std::size_t checked = 0;
        for (std::size_t r = 0; r < shown; ++r) {
            if (!expected[r])
                continue;
            ++checked;
            const unsigned level = *expected[r] ? 3u : 0u;
            for (std::size_t across = 0; across < (c.across ? ROW_SAMPLES : PACKED_ROWS); across += 7) {
                const std::size_t y = c.across ? r : across, x = c.across ? across : r;
                ASSERT_EQ(level_of(file, 0, y, x), level) << "row " << y << " column " << x;
            }
        }
        EXPECT_GT(checked, shown / 3);  // the stripes are told apart, not only their edges
    }
}

// How many frames show at least 80 % of the most level-3 samples any frame
// shows: frames with the bright disc inside the band.
double share_with_the_disc(const Bytes& file) {
    std::vector<std::size_t> bright;
    for (std::size_t k = 0; k < file.size() / RECORD_SIZE; ++k)
        bright.push_back(level_counts(file, k)[3]);
    const std::size_t most = *std::max_element(bright.begin(), bright.end());
    const auto inside = std::count_if(bright.begin(), bright.end(), [&](std::size_t b) { return b * 5 >= most * 4; });
    return static_cast<double>(inside) / static_cast<double>(bright.size());
}

TEST_F(VideoPicture, AtAutoKeepsAMovingDiscInTheBand) {
    SKIP_WITHOUT_FFMPEG();
    // A bright disc on a dark 16:9 ground, in a figure of eight over 8 s.
    make_lavfi_clip(clip,
                    "color=black:s=320x180:r=25:d=8,format=gray,"
                    "geq=lum='if(lt(hypot(X-(160+120*sin(2*PI*T/8)),Y-(90+65*sin(4*PI*T/8))),10),235,16)'",
                    "", "-c:v ffv1");
    EXPECT_GE(share_with_the_disc(convert({"--at", "auto"})), 0.95);
    EXPECT_LT(share_with_the_disc(convert({})), 0.5);  // the middle band
}

TEST_F(VideoPicture, AtAutoHoldsStillOnAStillPicture) {
    SKIP_WITHOUT_FFMPEG();
    // A disc near the top of a still 16:9 picture: the band starts on it and stays.
    make_lavfi_clip(clip, "color=black:s=320x180:r=25:d=2,format=gray,geq=lum='if(lt(hypot(X-100,Y-30),12),235,16)'",
                    "", "-c:v ffv1");
    const Bytes file = convert({"--at", "auto"});
    ASSERT_EQ(frame_count(file), 50u);
    EXPECT_GT(level_counts(file, 0)[3], 100u);
    for (std::size_t k = 1; k < frame_count(file); ++k)
        ASSERT_TRUE(std::equal(file.begin(), file.begin() + RECORD_SIZE, file.begin() + k * RECORD_SIZE)) << "frame " << k;
}

TEST_F(VideoPicture, AtAutoHoldsItsBandOnAStillPictureWithGrain) {
    SKIP_WITHOUT_FFMPEG();
    // A detailed 16:9 still with fresh grain in every frame: the band does
    // not move, so no more than the grain's few samples change levels (a
    // band one row off changes most of them).
    RunResult made = run_shell("exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x180:r=25:d=4 "
                               "-vf \"select='eq(n,0)',loop=99:1:0,setpts=N/25/TB,noise=alls=4:allf=t\" -c:v ffv1 \"$1\"",
                               {clip});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* at : {"auto", "middle"}) {
        SCOPED_TRACE(at);
        const Bytes file = convert({"--at", at});
        ASSERT_EQ(frame_count(file), 100u);
        for (std::size_t k = 1; k < frame_count(file); ++k) {
            std::size_t changed = 0;
            for (std::size_t y = 0; y < PACKED_ROWS; ++y)
                for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
                    changed += level_of(file, k, y, x) != level_of(file, k - 1, y, x);
            EXPECT_LT(changed, PACKED_ROWS * ROW_SAMPLES / 100) << "frame " << k;
        }
    }
}

}  // namespace

#endif
