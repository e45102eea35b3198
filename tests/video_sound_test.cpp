// Show that the sound is as loud as the device's small speaker needs: a
// programme quieter than the target is raised to it, never lowered
// (unless --normalize), its peaks held under the ceiling by the limiter;
// --loudness sets another target or keeps the level, --gain applies on
// top; and a note says what was done.  Loudness is taken on 1 kHz tones,
// where LUFS is the RMS level in dBFS.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(VideoSound, Posix) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg and a POSIX shell"; }

#else

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace {

class VideoSound : public VideoFiles {};

// The level of the side data from record `from` on: its RMS in dBFS and
// its largest distance from the silent 128.
struct Level {
    double rms_db = 0;
    int peak = 0;
};

Level level_of(const Bytes& frames, std::size_t from) {
    double sum = 0;
    std::size_t count = 0;
    Level level;
    for (std::size_t k = from; (k + 1) * RECORD_SIZE <= frames.size(); ++k)
        for (std::size_t i = 0; i < SIDE_DATA_SIZE; ++i) {
            const int sample = int{frames[k * RECORD_SIZE + SIDE_DATA_OFFSET + i]} - 128;
            sum += static_cast<double>(sample * sample);
            level.peak = std::max(level.peak, std::abs(sample));
            ++count;
        }
    level.rms_db = 20 * std::log10(std::sqrt(sum / static_cast<double>(count)) / 128);
    return level;
}

TEST_F(VideoSound, QuietSoundIsRaisedToTheTargetAndLoudSoundLeft) {
    SKIP_WITHOUT_FFMPEG();
    const std::string quiet = "sine=f=1000:sample_rate=48000:d=4,volume=0.25";  // -33.1 LUFS
    const std::string loud = "sine=f=1000:sample_rate=48000:d=4,volume=6";      // -5.5 LUFS
    // A quiet tone with a click each second near full scale: raised, its
    // clicks would pass the ceiling.
    const std::string clicks = "aevalsrc='0.02*sin(2*PI*1000*t)+if(lt(mod(t,1),0.002),0.9,0)':s=48000:d=4";
    const struct {
        const char* what;
        std::string sound;
        std::vector<std::string> options;
        double lufs;       // NaN: not measured (the clicks)
        std::string note;  // a regular expression; "" for none
    } cases[] = {
        {"a quiet tone is raised", quiet, {}, -16, "the sound raised by 17\\.1 dB to -16\\.0 LUFS \\(it was -33\\.1 LUFS\\)"},
        {"a loud tone is left as it is", loud, {}, -5.5, ""},
        {"--loudness off keeps the quiet level", quiet, {"--loudness", "off"}, -33.1, ""},
        {"--loudness -20", quiet, {"--loudness", "-20"}, -20, "the sound raised by 13\\.1 dB to -20\\.0 LUFS .*"},
        {"--normalize brings a loud tone down", loud, {"--normalize"}, -16, "the sound lowered by 10\\.5 dB to -16\\.0 LUFS .*"},
        {"--gain on top of the raise", quiet, {"--gain", "-6"}, -22, "the sound raised by 17\\.1 dB .*"},
        {"clicks held under the ceiling", clicks, {}, std::nan(""), "the sound raised by .*, its peaks limited to -1\\.0 dBTP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_lavfi_clip(clip, "color=c=black:s=160x90:r=25:d=4", c.sound, "-c:v ffv1 -c:a pcm_s16le");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dither", "ordered", clip, frames});
        RunResult run = run_video(args);
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.note.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_TRUE(std::regex_match(run.err, std::regex("framepack-video: " + clip + ": " + c.note + "\n"))) << run.err;
        }
        const Level level = level_of(read_file(frames), 25);
        if (!std::isnan(c.lufs)) {
            EXPECT_NEAR(level.rms_db, c.lufs, 1.0);
        }
        // Nothing above -1 dBTP (114 of 128), but what the user's own gain adds.
        EXPECT_LE(level.peak, 115);
        if (std::isnan(c.lufs)) {
            // The limiter's look-ahead does not put the sound out of step:
            // the click of 1.000 s is at sample 12025.
            const Bytes written = read_file(frames);
            std::size_t click = SIDE_DATA_SIZE * 10;  // past the first click
            while (click < 3 * 12025 &&
                   std::abs(int{written[click / SIDE_DATA_SIZE * RECORD_SIZE + SIDE_DATA_OFFSET + click % SIDE_DATA_SIZE]} - 128) < 60)
                ++click;
            EXPECT_NEAR(static_cast<double>(click), 12025.0, 12.0);
        }
    }
}

TEST_F(VideoSound, LoudnessOptionsAreChecked) {
    write_file(clip, Bytes(100, 1));
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--loudness", "-3", clip, frames}, "--loudness: expects a number from -40 to -5: -3 (or off)"},
        {{"--loudness", "loud", clip, frames}, "--loudness: expects a number from -40 to -5: loud (or off)"},
        {{"--loudness", "off", "--normalize", clip, frames}, "--normalize and --loudness off do not go together"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        RunResult run = run_program(FRAMEPACK_VIDEO_PATH, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "framepack-video: " + c.problem + "\n");
    }
}

}  // namespace

#endif
