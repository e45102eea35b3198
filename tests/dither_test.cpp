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
#include <cmath>
#include <random>
#include <vector>

#include "dither.h"
#include "error_search.h"
#include "picture_shaping.h"

namespace {

constexpr int GREY_STEP = 85;
// What SearchThreads.GiveTheSameLevelsInEveryBuild's run gives, in the build that
// made it; a change to the search that changes its levels changes it, and
// bench/dither's figures say whether for the better.
constexpr std::uint64_t LEVELS_DIGEST = 1162243119673245635ULL;

std::uint8_t& sample(ScreenSamples& b, std::size_t y, std::size_t x) { return b[y * ROW_SAMPLES + x]; }
std::uint8_t sample(const ScreenSamples& b, std::size_t y, std::size_t x) { return b[y * ROW_SAMPLES + x]; }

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
    // white stay as they are and take no error.  In real numbers, to a
    // sixteenth of a grey at most per share.
    // Values in sixteenths of a grey: the shares of an error of a grey or
    // two are not lost.
    std::vector<int> value(PACKED_ROWS * ROW_SAMPLES);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            value[y * ROW_SAMPLES + x] = 16 * sample(b, y, x);
    // The display grey nearest, halves going up.
    const auto nearest_of = [](int v16) { return std::clamp(static_cast<int>(std::floor(v16 / (16.0 * GREY_STEP) + 0.5)), 0, 3) * GREY_STEP; };
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            int& v = value[y * ROW_SAMPLES + x];
            const bool extreme = sample(b, y, x) == 0 || sample(b, y, x) == 255;
            const int shown = extreme ? sample(b, y, x) : nearest_of(v);
            const int error = extreme ? 0 : v - 16 * shown;
            v = shown;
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

// Diffusion around kept levels: a kept sample shows its level and passes
// its error on to the free ones; black and white stay as they are.
TEST(Dither, DiffusionAroundKeptLevelsPassesTheirErrorOn) {
    constexpr std::uint8_t FREE = FREE_LEVEL;
    struct Case {
        std::uint8_t grey0, grey1, kept0, kept1, shown0, shown1;
    };
    const Case cases[] = {
        {100, 100, FREE, FREE, 85, 85},  // plain: 100 + 15 * 7/16 is still nearest 85
        {100, 100, 0, FREE, 0, 170},     // 100 + 100 * 7/16 = 144 is nearest 170
        {100, 100, FREE, 3, 85, 255},
        {0, 100, 2, FREE, 0, 85},        // black stays black and passes nothing
    };
    for (const Case& c : cases) {
        ScreenSamples source = flat(128), kept, shown{};
        kept.fill(FREE);
        source[0] = c.grey0, source[1] = c.grey1;
        kept[0] = c.kept0, kept[1] = c.kept1;
        ScreenRect two;
        two.bottom = 1, two.right = 2;
        diffuse_to_greys(source, two, shown, DiffusionStart::plain, &kept);
        EXPECT_EQ(shown[0], c.shown0) << int(c.grey0) << " kept " << int(c.kept0);
        EXPECT_EQ(shown[1], c.shown1) << int(c.grey1) << " kept " << int(c.kept1);
    }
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

// A change in the middle is diffused again within its rectangle alone:
// what lies after it, right and below, keeps the greys it had, where
// diffusing the whole screen again would carry the patch's error on.
TEST(Dither, DiffusionRedoesOnlyTheRectangleThatChanged) {
    DisplayDither diffusion(Dither::diffusion);
    ScreenSamples first = patchy(4);
    diffusion.dither(first, true);
    ScreenSamples changed = patchy(4);
    for (std::size_t y = 10; y < 15; ++y)
        for (std::size_t x = 100; x < 120; ++x)
            sample(changed, y, x) = static_cast<std::uint8_t>(40 + x);
    diffusion.dither(changed, false);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            if (y < 10 || y >= 15 || x < 100 || x >= 120) {
                ASSERT_EQ(sample(changed, y, x), sample(first, y, x)) << "row " << y << ", column " << x;
            }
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

// The search's eye model sees every period the screen can show: a
// grating of 2 or 3 samples is not lost in the blur (a 3x3 mean passes
// nothing at 3, and the search then hid its error there), and coarser
// gratings pass more.
TEST(Dither, SearchEyeModelSeesEveryPeriod) {
    struct Seen {
        double period, at_least, at_most;
    };
    const Seen table[] = {{2, 0.05, 0.3}, {3, 0.12, 0.4}, {4, 0.25, 0.6}, {8, 0.65, 0.95}, {1e9, 0.999, 1.001}};
    double before = 0;
    for (const Seen& seen : table) {
        SCOPED_TRACE(seen.period);
        const double response = ErrorSearchDither::eye_response(seen.period);
        EXPECT_GE(response, seen.at_least);
        EXPECT_LE(response, seen.at_most);
        EXPECT_GT(response, before) << "a coarser grating passes more";
        before = response;
    }
}

// The longest chain of dots (samples off the row's commonest level) at one
// spacing of 2 to 4 samples, in any row: rows of dots every third sample
// read as a pattern, not as a grey.
std::size_t longest_dot_chain(const ScreenSamples& b) {
    std::size_t longest = 0;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y) {
        std::size_t count[4] = {};
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            ++count[sample(b, y, x) / GREY_STEP];
        const std::size_t common = static_cast<std::size_t>(std::max_element(count, count + 4) - count);
        std::vector<std::size_t> dots;
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            if (sample(b, y, x) / GREY_STEP != common)
                dots.push_back(x);
        std::size_t chain = 1;
        for (std::size_t i = 2; i < dots.size(); ++i) {
            const std::size_t gap = dots[i] - dots[i - 1];
            chain = gap == dots[i - 1] - dots[i - 2] && gap >= 2 && gap <= 4 ? chain + 1 : 1;
            longest = std::max(longest, chain + 1);
        }
    }
    return longest;
}

// Every flat grey keeps its tone, and where dots are few (near black,
// near white, near each display grey) they make no long regular rows.
// Diffusion's own texture at one dot in eight has up to 7 dots at one
// spacing, the search up to 12 there; the rows this guards against (the
// first rows of diffusion, and a search blind past its reach) ran to 70 and
// more.
TEST(Dither, SearchGivesEveryFlatGreyItsToneWithoutRowsOfDots) {
    constexpr std::size_t MOST_DOTS_IN_A_ROW = 12;
    for (int grey = 1; grey < 255; ++grey) {
        SCOPED_TRACE(grey);
        ScreenSamples b = flat(static_cast<std::uint8_t>(grey));
        dither_once(b, Dither::search);
        double sum = 0;
        for (std::uint8_t s : b)
            sum += s;
        EXPECT_NEAR(sum / SCREEN_SAMPLES, grey, 1.0);
        const int off = std::min(grey % GREY_STEP, GREY_STEP - grey % GREY_STEP);
        if (off <= GREY_STEP / 8) {
            EXPECT_LE(longest_dot_chain(b), MOST_DOTS_IN_A_ROW);
        }
    }
}

// The RMS difference of two screens after a Gaussian blur of 1 sample,
// the test's own eye: not the search's model.
double blurred_error(const ScreenSamples& shown, const ScreenSamples& source) {
    constexpr int REACH = 3;
    double weight[2 * REACH + 1], total = 0;
    for (int d = -REACH; d <= REACH; ++d)
        total += weight[d + REACH] = std::exp(-d * d / 2.0);
    std::vector<double> diff(SCREEN_SAMPLES), across(SCREEN_SAMPLES);
    for (std::size_t i = 0; i < SCREEN_SAMPLES; ++i)
        diff[i] = static_cast<double>(shown[i]) - source[i];
    const int w = static_cast<int>(ROW_SAMPLES), h = static_cast<int>(PACKED_ROWS);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int d = -REACH; d <= REACH; ++d)
                sum += weight[d + REACH] * diff[static_cast<std::size_t>(y * w + std::clamp(x + d, 0, w - 1))];
            across[static_cast<std::size_t>(y * w + x)] = sum / total;
        }
    double power = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int d = -REACH; d <= REACH; ++d)
                sum += weight[d + REACH] * across[static_cast<std::size_t>(std::clamp(y + d, 0, h - 1) * w + x)];
            power += (sum / total) * (sum / total);
        }
    return std::sqrt(power / SCREEN_SAMPLES);
}

// A smooth picture, shifted `shift` samples left: a slow pan.
ScreenSamples smooth(int shift) {
    ScreenSamples b;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            const double u = static_cast<double>(x) + shift, v = static_cast<double>(y);
            sample(b, y, x) = static_cast<std::uint8_t>(
                std::clamp(128 + 90 * std::sin(u / 23) * std::cos(v / 7) + 30 * std::sin((u + 2 * v) / 5), 1.0, 254.0));
        }
    return b;
}

// What the search improves on: diffusion's levels, measured by an eye
// that is not its own.
TEST(Dither, SearchLowersTheBlurredErrorOfDiffusion) {
    for (int shift : {0, 40, 150}) {
        SCOPED_TRACE(shift);
        const ScreenSamples source = smooth(shift);
        ScreenSamples searched = source, diffused = source;
        dither_once(searched, Dither::search);
        dither_once(diffused, Dither::diffusion);
        EXPECT_LT(blurred_error(searched, source), blurred_error(diffused, source));
    }
}

// A frame of a slow pan is little worse in the run than searched afresh
// (4.5 % here, what holding the samples that stayed costs; the frame
// before's level owed where a moved sample should start afresh cost 7 %),
// and a scene cut starts afresh.
TEST(Dither, SearchInARunIsNoWorseThanAFreshStartAndACutStartsAfresh) {
    DisplayDither run(Dither::search);
    ScreenSamples frame;
    for (int shift = 0; shift <= 12; ++shift) {
        frame = smooth(shift);
        run.dither(frame, shift == 0);
    }
    ScreenSamples fresh = smooth(12);
    dither_once(fresh, Dither::search);
    const ScreenSamples source = smooth(12);
    EXPECT_LE(blurred_error(frame, source), 1.06 * blurred_error(fresh, source));

    ScreenSamples cut = patchy(5);
    run.dither(cut, true);
    ScreenSamples cut_fresh = patchy(5);
    dither_once(cut_fresh, Dither::search);
    EXPECT_TRUE(cut == cut_fresh) << "a scene cut owes nothing to the frames before";
}

// In a pan, a sample whose own grey hardly changed keeps its level, though
// the levels around it change: a fresh search each frame would move a
// good share of them.
TEST(Dither, SearchInAPanKeepsTheLevelsOfSamplesThatStayed) {
    DisplayDither run(Dither::search);
    ScreenSamples last_source, last_run, last_fresh;
    std::size_t still = 0, run_changes = 0, fresh_changes = 0;
    for (int shift = 0; shift <= 12; ++shift) {
        const ScreenSamples source = smooth(shift);
        ScreenSamples in_run = source, fresh = source;
        run.dither(in_run, shift == 0);
        dither_once(fresh, Dither::search);
        if (shift > 0)
            for (std::size_t i = 0; i < SCREEN_SAMPLES; ++i)
                if (std::abs(source[i] - last_source[i]) < 2) {
                    ++still;
                    run_changes += in_run[i] != last_run[i];
                    fresh_changes += fresh[i] != last_fresh[i];
                }
        last_source = source, last_run = in_run, last_fresh = fresh;
    }
    ASSERT_GT(still, SCREEN_SAMPLES);
    EXPECT_LE(run_changes * 4, fresh_changes);
}

// A slow change adds up: where a block's grey has moved past its bound
// since its samples' levels were last chosen afresh, it is searched
// afresh, however little it moved from the frame before.  A picture that
// brightens by 2 greys a frame (too little to count from one frame to the
// next, so that the levels are kept there) has moved 4 since its last
// fresh search every second frame: those frames have a fresh search's
// levels, and a slow change never drifts from what a fresh search gives.
TEST(Dither, SearchStartsAfreshWhereASlowChangeAddsUp) {
    const auto brightened = [](int greys) {
        ScreenSamples b = smooth(0);
        for (std::uint8_t& s : b)
            s = static_cast<std::uint8_t>(std::clamp(s * 3 / 5 + 40 + greys, 1, 254));
        return b;
    };
    DisplayDither run(Dither::search);
    ScreenSamples first = brightened(0);
    run.dither(first, true);
    std::size_t kept_frames = 0;
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        ScreenSamples in_run = brightened(2 * k), fresh = brightened(2 * k);
        run.dither(in_run, false);
        dither_once(fresh, Dither::search);
        if (k % 2 == 0)
            EXPECT_TRUE(in_run == fresh) << "moved 4 greys since its last fresh search, and not searched afresh";
        else
            kept_frames += in_run != fresh;
    }
    EXPECT_GT(kept_frames, 0u) << "a change of 2 greys from the frame before keeps levels";
}

// The search's levels are a function of the frames alone: the same in
// every build (Release, Debug, the sanitizers, MinGW under Wine), since it
// computes in integers from a kernel rounded once, and on any number of
// threads, whose passes and preparation go in a wavefront that must give
// each row what one thread would.  A run of a pan, a cut, a still held
// with grain, a slow pan and greys that cross the display greys a little
// at a time is summed up by a digest of its levels, the one every build
// and every thread count must give.
// The digest of the run's levels, on `threads` threads (all of them, or
// from one to all and back again, frame by frame, as the frame loop does),
// with the passes' sieve where the CPU has it or without it.
std::uint64_t search_digest(unsigned threads, bool switching,
                            ErrorSearchDither::Sieve sieve = ErrorSearchDither::Sieve::where_available) {
    ErrorSearchDither run(threads, sieve);
    std::uint64_t digest = 14695981039346656037ULL;  // FNV-1a over every level
    std::mt19937 grain(5);
    for (int k = 0; k < 36; ++k) {
        ScreenSamples frame = k < 8 ? smooth(k) : k < 16 ? patchy(3) : smooth(40 + (k - 16) / 3);
        if (k >= 8 && k < 16)
            for (std::uint8_t& s : frame)
                s = static_cast<std::uint8_t>(std::clamp(static_cast<int>(s) + static_cast<int>(grain() % 3) - 1, 0, 255));
        if (k >= 24)  // greys crossing the display greys a little at a time
            for (std::uint8_t& s : frame)
                s = static_cast<std::uint8_t>(std::clamp(s * 3 / 5 + 30 + 2 * (k - 24), 1, 254));
        if (switching)
            run.use_threads(1 + static_cast<unsigned>(k) % threads);
        run.dither(frame, k == 0 || k == 8 || k == 16);
        for (std::uint8_t s : frame)
            digest = (digest ^ static_cast<std::uint64_t>(s / GREY_STEP)) * 1099511628211ULL;
    }
    return digest;
}

class SearchThreads : public ::testing::TestWithParam<unsigned> {};

TEST_P(SearchThreads, GiveTheSameLevelsInEveryBuild) {
    // Threads that race show it only now and then: the run goes again.
    const int runs = GetParam() == 1 ? 1 : 8;
    for (int again = 0; again < runs; ++again) {
        SCOPED_TRACE("run " + std::to_string(again + 1));
        ASSERT_EQ(search_digest(GetParam(), false), LEVELS_DIGEST);
        if (GetParam() > 1) {
            ASSERT_EQ(search_digest(GetParam(), true), LEVELS_DIGEST) << "with the threads used changing";
        }
    }
}

// One thread; two, three and four (stages on every thread, the
// preparation's with passes after them); more threads than stages.
INSTANTIATE_TEST_SUITE_P(Dither, SearchThreads, ::testing::Values(1u, 2u, 3u, 4u, 7u, 20u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "_threads";
                         });

// The sieve only spares the passes samples they would leave as they are:
// the passes weighing every sample themselves give the same levels.  (Where
// the CPU has no sieve, the table above runs without it too.)
TEST(Dither, SearchGivesTheSameLevelsWithoutItsSieve) {
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_EQ(search_digest(threads, false, ErrorSearchDither::Sieve::off), LEVELS_DIGEST);
    }
}

// Frame by frame, on pictures made to reach what a smooth run rarely does:
// noise over every grey, greys a few from a display grey, black and white,
// the frame before with grain (samples held still or kept) or moved a
// little, and cuts.
TEST(Dither, SieveGivesTheLevelsOfThePassesAloneFrameByFrame) {
    if (!search_sieve_available())
        GTEST_SKIP() << "this CPU has no AVX2: the search does not use the sieve";
    ErrorSearchDither sieved(1, ErrorSearchDither::Sieve::where_available);
    ErrorSearchDither alone(1, ErrorSearchDither::Sieve::off);
    std::mt19937 pick(29);
    ScreenSamples before = patchy(7);
    for (int k = 0; k < 160; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        ScreenSamples frame{};
        switch (pick() % 5) {
        case 0:  // noise over every grey
            for (std::uint8_t& s : frame)
                s = static_cast<std::uint8_t>(pick());
            break;
        case 1:  // a few greys from the display greys, and black and white
            for (std::uint8_t& s : frame)
                s = static_cast<std::uint8_t>(std::clamp(static_cast<int>(pick() % 4) * GREY_STEP +
                                                             static_cast<int>(pick() % 13) - 6, 0, 255));
            break;
        case 2:  // the frame before with grain
            frame = before;
            for (std::uint8_t& s : frame)
                s = static_cast<std::uint8_t>(std::clamp(static_cast<int>(s) + static_cast<int>(pick() % 5) - 2, 0, 255));
            break;
        case 3:  // the frame before moved a sample or two along the row
            for (std::size_t i = 0; i < SCREEN_SAMPLES; ++i)
                frame[i] = before[(i + 1 + pick() % 2) % SCREEN_SAMPLES];
            break;
        default:
            frame = smooth(static_cast<int>(pick() % 60));
        }
        before = frame;
        ScreenSamples a = frame, b = frame;
        const bool cut = pick() % 9 == 0;
        sieved.dither(a, cut);
        alone.dither(b, cut);
        ASSERT_TRUE(a == b);
    }
}

// A held picture with fresh grain in every frame keeps its levels: grain
// of a grey or two never pays for a change.
TEST(Dither, SearchHoldsAFrameWithGrain) {
    DisplayDither search(Dither::search);
    std::mt19937 grain(17);
    ScreenSamples first = smooth(0);
    search.dither(first, true);
    for (int k = 1; k <= 10; ++k) {
        ScreenSamples frame = smooth(0);
        for (std::uint8_t& s : frame)
            s = static_cast<std::uint8_t>(std::clamp(static_cast<int>(s) + static_cast<int>(grain() % 5) - 2, 1, 254));
        search.dither(frame, false);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < SCREEN_SAMPLES; ++i)
            changed += frame[i] != first[i];
        EXPECT_LE(changed, SCREEN_SAMPLES / 200) << "frame " << k;
    }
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
