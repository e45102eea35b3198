// Show that the run's own 8-bit dither keeps the sound's level on average
// (a quarter of a step stays a quarter of a step), spreads no further than
// a step either way, is the same for the same sample number, and leaves
// digital silence at 128 exactly, the dither fading in only within a few
// milliseconds of sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "e2e_helpers.h"
#include "platform/files.h"
#include "sound_dither.h"

namespace {

TEST(SoundDither, KeepsTheLevelOnAverageWithinAStep) {
    const struct {
        std::int16_t sample;
        double level;  // in 8-bit steps
    } cases[] = {{0, 128}, {64, 128.25}, {-64, 127.75}, {128, 128.5}, {12800, 178}, {-32768, 0}, {32767, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        double sum = 0;
        constexpr int DRAWS = 200000;
        for (int n = 0; n < DRAWS; ++n) {
            const int out = dithered_sample(c.sample, n);
            EXPECT_LE(std::abs(out - std::lround(c.level)), 1) << n;
            sum += out;
        }
        // Clipped at the ends; elsewhere the mean is the level.
        const double tolerance = c.level <= 0 || c.level >= 255 ? 0.5 : 0.01;
        EXPECT_NEAR(sum / DRAWS, c.level, tolerance);
        EXPECT_EQ(dithered_sample(c.sample, 12345), dithered_sample(c.sample, 12345));
    }
}

TEST(SoundDither, DigitalSilenceIsSilentAndTheDitherFadesInAroundSound) {
    // Two frames of silence, a burst of 100 quiet samples, then silence.
    TempDir dir;
    std::vector<std::int16_t> samples(5 * SIDE_DATA_SIZE, 0);
    const std::size_t burst = 2 * SIDE_DATA_SIZE;
    for (std::size_t i = burst; i < burst + 100; ++i)
        samples[i] = 100;  // under half a step: dither alone shows it
    Bytes bytes;
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    write_file(dir / "sound", bytes);
    const int fd = open_for_reading((dir / "sound").c_str());
    ASSERT_GE(fd, 0);
    DitheredSound sound(fd, 0);
    Bytes out;
    for (std::int32_t k = 0; k < 6; ++k) {
        SideBlock block{};
        ASSERT_TRUE(sound.read(k, block).value);
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(SIDE_DATA_SIZE));
    }
    close_file(fd);
    EXPECT_EQ(sound.ended_in(), std::optional<std::int32_t>(5));
    for (std::size_t n = 0; n < out.size(); ++n) {
        const bool near_sound = n + SILENCE_REACH >= burst && n <= burst + 99 + SILENCE_REACH;
        if (!near_sound) {
            ASSERT_EQ(out[n], 128) << "sample " << n;
        }
    }
    int dithered = 0;
    for (std::size_t n = burst; n < burst + 100; ++n)
        dithered += out[n] != 128;
    EXPECT_GT(dithered, 10) << "the burst is not dithered";
}

}  // namespace
