// Show that framepack-video turns a video into the frame file it should:
// clips made here with ffmpeg's own sources give the exact frame count at
// each rate, the sound of a frame lands in that frame's record, each --fit
// gives its bars, and a missing ffmpeg, a missing video and a video without
// sound are each told apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

#ifdef _WIN32

TEST(Video, FromAVideoToAFrameFile) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg and a POSIX shell (see WindowsVideo)"; }

#else


class Video : public VideoFiles {};

TEST_F(Video, FrameCountIsExactAtEveryRate) {
    SKIP_WITHOUT_FFMPEG();
    // Loud enough to be left as it is (-9 LUFS): no note of its loudness.
    make_lavfi_clip(clip, {"testsrc2=s=320x240:r=24:d=4", "sine=f=440:d=4,volume=4"}, "-c:v ffv1 -c:a flac");
    struct {
        const char* fps;
        std::size_t frames;
    } cases[] = {{"25", 100}, {"30", 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--fps ") + c.fps);
        RunResult run = run_video({"--fps", c.fps, "--audio", clip, frames});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Bytes written = read_file(frames);
        EXPECT_EQ(written.size(), c.frames * RECORD_SIZE);
        EXPECT_EQ(run.out, progress_text(static_cast<int>(c.frames) - 1));
        // A 440 Hz tone (at half of full scale) from start to end: every frame sounds.
        for (std::size_t k = 0; k < c.frames; ++k)
            EXPECT_GT(mean_loudness(written, k), 5) << "frame " << k;
    }
}

TEST_F(Video, SoundOfAFrameIsInThatFramesRecord) {
    SKIP_WITHOUT_FFMPEG();
    // Black but for frame 50, white; silent but for a tone during frame 50's
    // 40 ms (2.00 s to 2.04 s).
    make_lavfi_clip(clip,
              {"color=c=black:s=320x240:r=25:d=4,drawbox=c=white:t=fill:enable='eq(n,50)'",
               "sine=f=1000:sample_rate=48000:d=4,volume=0:enable='not(between(t,2,2.04))'"},
              "-c:v ffv1 -c:a pcm_s16le");
    RunResult run = run_video({"--audio", clip, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = read_file(frames);
    ASSERT_EQ(written.size(), 100 * RECORD_SIZE);
    for (std::size_t k = 0; k < 100; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const unsigned expected_level = k == 50 ? 3 : 0;
        EXPECT_EQ(level_of(written, k, 20, 150), expected_level);
        if (k == 50) {
            EXPECT_GT(mean_loudness(written, k), 5);  // the tone is at an eighth of full scale
        } else if (k < 49 || k > 51) {  // the resampler's ringing stays next door
            EXPECT_LT(mean_loudness(written, k), 1);
        }
    }
}

TEST_F(Video, SoundThatStartsLateOrEndsEarlyKeepsItsPlace) {
    SKIP_WITHOUT_FFMPEG();
    // Two seconds of picture; half a second of tone that starts at 1 s.
    RunResult made = run_shell("exec ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=320x240:r=25:d=2 "
                               "-itsoffset 1 -f lavfi -i sine=f=1000:sample_rate=48000:d=0.5 "
                               "-c:v ffv1 -c:a pcm_s16le \"$1\"",
                               {clip});
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult run = run_video({"--audio", clip, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = read_file(frames);
    ASSERT_EQ(written.size(), 50 * RECORD_SIZE);
    for (std::size_t k = 0; k < 50; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        if (k < 24 || k > 38) {
            EXPECT_LT(mean_loudness(written, k), 1);  // before the sound, and silence after it
        } else if (k > 25 && k < 37) {
            EXPECT_GT(mean_loudness(written, k), 5);
        }
    }
}

TEST_F(Video, EachFitGivesItsPicture) {
    SKIP_WITHOUT_FFMPEG();
    // 4:3, black with a white top quarter.
    make_lavfi_clip(clip, {"color=c=black:s=320x240:r=25:d=1,drawbox=c=white:t=fill:x=0:y=0:w=320:h=60"}, "-c:v ffv1");
    struct {
        const char* fit;
        unsigned top_left, top_middle, bottom_middle;
    } cases[] = {
        {"stretch", 3, 3, 0},  // the top quarter stays on top
        {"crop", 0, 0, 0},     // the middle rows are all black
        {"pad", 0, 3, 0},      // bars left and right of a small 4:3 picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fit);
        RunResult run = run_video({"--fit", c.fit, clip, frames});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "framepack-video: " + clip + ": has no sound; the side data is silence\n");
        const Bytes written = read_file(frames);
        ASSERT_EQ(written.size(), 25 * RECORD_SIZE);
        EXPECT_EQ(level_of(written, 0, 1, 0), c.top_left);
        EXPECT_EQ(level_of(written, 0, 1, ROW_SAMPLES / 2), c.top_middle);
        EXPECT_EQ(level_of(written, 0, PACKED_ROWS - 1, ROW_SAMPLES / 2), c.bottom_middle);
        EXPECT_EQ(written[SIDE_DATA_OFFSET], 128);
    }
}

TEST_F(Video, SideFileAndLastFramePassThrough) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, {"testsrc2=s=320x240:r=25:d=2"}, "-c:v ffv1");
    const Bytes side = side_data(10 * SIDE_DATA_SIZE);
    write_file(dir / "side.dat", side);
    RunResult run = run_video({"--side", dir / "side.dat", "--last", "9", clip, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = read_file(frames);
    ASSERT_EQ(written.size(), 10 * RECORD_SIZE);
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_TRUE(std::equal(side.begin() + static_cast<long>(k * SIDE_DATA_SIZE),
                               side.begin() + static_cast<long>((k + 1) * SIDE_DATA_SIZE),
                               written.begin() + static_cast<long>(k * RECORD_SIZE + SIDE_DATA_OFFSET)));
}

TEST_F(Video, MissingToolsVideosAndSoundAreToldApart) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, {"testsrc2=s=320x240:r=25:d=1"}, "-c:v ffv1");
    write_file(dir / "not-a-video", Bytes(1000, 7));
    struct {
        const char* what;
        std::string script;  // $1 framepack-video, $2 clip, $3 frame file, $4 the test folder
        int status;
        std::string err;
        std::size_t records;  // in the frame file afterwards
    } cases[] = {
        {"no ffmpeg on PATH", "PATH=/nonexistent exec \"$1\" \"$2\" \"$3\"", 1,
         "framepack-video: ffprobe: not found; install it (Debian: apt-get install ffmpeg; Windows: put ffprobe.exe on the PATH)\n", 0},
        {"no such video", "exec \"$1\" \"$4/missing.mp4\" \"$3\"", 1,
         "framepack-video: " + dir / "missing.mp4" + ": cannot open: No such file or directory\n", 0},
        {"a video without sound", "exec \"$1\" --audio \"$2\" \"$3\"", 0,
         "framepack-video: " + clip + ": has no sound; the side data is silence\n", 25},
        {"a frame rate with no whole number of samples", "exec \"$1\" --audio --fps 29.97 \"$2\" \"$3\"", 0,
         "framepack-video: --fps 29.97: gives no whole number of sound samples a second (481 a frame); converting at 30 fps\n"
         "framepack-video: " + clip + ": has no sound; the side data is silence\n",
         30},
        {"usage", "exec \"$1\" --fit zoom \"$2\" \"$3\"", 2, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(frames.c_str());
        RunResult run = run_shell(c.script, {FRAMEPACK_VIDEO_PATH, clip, frames, dir.path()});
        EXPECT_EQ(run.status, c.status);
        if (c.status == 2) {
            EXPECT_NE(run.err.find("usage: framepack-video"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(file_exists(frames) ? read_file(frames).size() : 0, c.records * RECORD_SIZE);
        if (c.records > 0) {
            EXPECT_EQ(mean_loudness(read_file(frames), 0), 0);  // silence is 128
        }
    }
    RunResult bad = run_video({dir / "not-a-video", frames});
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.err.rfind("framepack-video: " + dir / "not-a-video" + ": ffprobe: ", 0), 0u) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

TEST_F(Video, LeavesNoTemporaryFiles) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, {"testsrc2=s=320x240:r=25:d=1", "sine=d=1"}, "-c:v ffv1 -c:a flac");
    TempDir scratch;
    RunResult run = run_shell("TMPDIR=\"$1\" exec \"$2\" --audio \"$3\" \"$4\"",
                              {scratch.path(), FRAMEPACK_VIDEO_PATH, clip, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

#endif  // _WIN32

}  // namespace
