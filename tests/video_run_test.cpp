// Show that framepack-video keeps every guarantee framepack keeps: a frame
// file that is the video, by any name, is refused with the video intact;
// names of every kind reach ffmpeg as files; numbers are read as framepack
// reads them; ffmpeg's failures (missing, at the start, half-way, killed)
// are one line; an interrupt leaves whole records and no child; a status
// line shows on a terminal only; the dither gives the four greys; a part of
// the video keeps its sound in step; and TV range is full range.
#include <gtest/gtest.h>

#include "e2e_helpers.h"
#include "platform/files.h"

#ifdef _WIN32

TEST(VideoRun, Posix) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg, links and POSIX signals (see WindowsVideo)"; }

#else

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {


class VideoRun : public VideoFiles {};

TEST_F(VideoRun, FrameFileThatIsTheVideoIsRefusedByAnyName) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=1", "sine=d=1", "-c:v ffv1 -c:a flac");
    const Bytes video = read_file(clip);
    fs::create_directory(dir / "sub");
    fs::create_symlink(clip, dir / "link.frames");
    fs::create_hard_link(clip, dir / "hard.frames");
    for (const std::string& name : {clip, std::string("./clip.mkv"), std::string("sub/../clip.mkv"),
                                    std::string("link.frames"), std::string("hard.frames")})
        for (const char* sound : {"--audio", "--no-sound"}) {
            SCOPED_TRACE(name + " " + sound);
            RunResult run = run_video({sound, "clip.mkv", name}, in_folder(dir.path()));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "framepack-video: " + name + ": is the video; choose another name for the frame file\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(read_file(clip), video);
        }
    // And the side data, as for framepack.
    write_file(dir / "side.dat", side_data(SIDE_DATA_SIZE));
    RunResult run = run_video({"--side", "side.dat", "clip.mkv", "side.dat"}, in_folder(dir.path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack-video: side.dat: is also the side-data file\n");
}

TEST_F(VideoRun, NamesOfEveryKindAreFiles) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=0.4", "", "-c:v ffv1");
    const struct {
        const char* name;
        const char* shown;  // in the note about the missing sound
    } names[] = {{"take:1.mkv", "take:1.mkv"}, {"2024-05-01T12:30:00.mkv", "2024-05-01T12:30:00.mkv"},
                 {"./-", "./-"}, {"a b.mkv", "a b.mkv"}, {"it's \"quoted\".mkv", "it's \"quoted\".mkv"},
                 {"line\nfeed.mkv", "line\\nfeed.mkv"}, {"esc\033[31m.mkv", "esc\\033[31m.mkv"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.shown);
        fs::copy_file(clip, dir / n.name, fs::copy_options::overwrite_existing);
        fs::remove(frames);
        RunResult run = run_video({"--", n.name, frames}, in_folder(dir.path()));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "framepack-video: " + std::string(n.shown) + ": has no sound; the side data is silence\n");
        EXPECT_EQ(read_file(frames).size(), 10 * RECORD_SIZE);
    }
}

TEST_F(VideoRun, NumbersAreReadAsFramepackReadsThem) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=2", "sine=d=2", "-c:v ffv1 -c:a flac");
    const struct {
        std::vector<std::string> options;
        int status;
        std::size_t records;
        std::string err;  // "" for none; "usage" for a usage error
    } cases[] = {
        {{"--last", "010"}, 0, 11, ""},
        {{"--last", "08"}, 0, 9, ""},
        {{"--last", "08", "--no-sound"}, 0, 9, ""},
        {{"--last", "-1"}, 0, 0, ""},
        // The video ends first: its records are kept, and the run fails.
        {{"--last", "9223372036854775807"}, 1, 50,
         "framepack-video: " + clip + ": too short: ends after frames 0 to 49 of 0 to 2147483647\n"},
        {{"--fps", "025"}, 0, 50, ""},
        {{"--fps", "0.4", "--no-sound"}, 0, 1, ""},
        {{"--fps", "0.4"}, 2, 0, "usage"},
        {{"--fps", "0"}, 2, 0, "usage"},
        {{"--fps", "1001"}, 2, 0, "usage"},
        {{"--fps", "1e1"}, 0, 20, ""},
        {{"--fps", "1000", "--no-sound", "--last", "2"}, 0, 3, ""},
        {{"--fps", "1000.5"}, 2, 0, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        fs::remove(frames);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {clip, frames});
        RunResult run = run_video(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.err == "usage") {
            EXPECT_NE(run.err.find("usage: framepack-video"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(file_exists(frames) ? read_file(frames).size() : 0, c.records * RECORD_SIZE);
    }
}

// Stand-ins for ffmpeg and ffprobe, first on the PATH: ffprobe says the
// video has a picture; ffmpeg writes `good` PGM frames of black, then does
// as `ending` says.
std::string stand_in_tools(const TempDir& dir, int good, const std::string& ending) {
    return write_stand_ins(dir, "echo codec_type=video\necho duration=1.000000", black_pgm_frames(good) + "\n" + ending);
}

TEST_F(VideoRun, FfmpegFailuresAreOneLine) {
    write_file(clip, Bytes(100, 1));  // the stand-ins never read it
    const struct {
        const char* what;
        int good;
        std::string ending;
        std::string err;
    } cases[] = {
        {"failing at the start", 0, "echo 'Error opening input' >&2; exit 1", "ffmpeg: Error opening input"},
        {"failing half-way", 3, "echo 'frame 3: decoding error' >&2; echo 'Error while decoding stream' >&2; exit 69",
         "ffmpeg: Error while decoding stream"},
        {"killed half-way", 2, "printf 'P5\\n304 40\\n255\\n'; head -c 100 /dev/zero; kill -9 $$",
         "ffmpeg: too short: ends after 100 of 12160 bytes, in frame 2"},
        {"killed silently", 2, "kill -9 $$", "ffmpeg: killed by signal 9"},
        {"silent failure", 1, "exit 3", "ffmpeg: failed with status 3"},
        {"a chatty failure", 0, "i=0; while [ $i -lt 2000 ]; do echo \"warning $i\" >&2; i=$((i+1)); done; echo 'the last word' >&2; exit 1",
         "ffmpeg: the last word"},
        {"control bytes in its line", 0, "printf 'bad\\tline\\033[2J\\b\\n' >&2; exit 1", "ffmpeg: bad\\tline\\033[2J\\010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tools;
        const std::string bin = stand_in_tools(tools, c.good, c.ending);
        // The last good frame file stays as it was, whatever failed.
        const Bytes old(3 * RECORD_SIZE, 0x3C);
        write_file(frames, old);
        RunResult run = run_shell("PATH=\"$1:$PATH\" exec \"$2\" --no-sound \"$3\" \"$4\"",
                                  {bin, FRAMEPACK_VIDEO_PATH, clip, frames});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack-video: " + clip + ": " + c.err + "\n");
        EXPECT_EQ(read_file(frames), old);
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

TEST_F(VideoRun, InterruptStopsTheChildrenAndKeepsWholeRecords) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=1920x1080:r=30:d=40", "sine=d=40", "-c:v libx264 -preset ultrafast -c:a aac");
    // One process, and segments in parallel (three of them at once).
    const struct {
        int signal_number;
        const char* jobs;
    } cases[] = {{SIGINT, "1"}, {SIGTERM, "1"}, {SIGTERM, "3"}};
    for (const auto& [signal_number, jobs] : cases) {
        SCOPED_TRACE(std::to_string(signal_number) + " with " + jobs + " jobs");
        fs::remove(frames);
        RunningProgram run = start_program(FRAMEPACK_VIDEO_PATH, {"--jobs", jobs, clip, frames});
        usleep(300 * 1000);
        kill(run.pid, signal_number);
        RunResult result = finish_program(run, 30);
        EXPECT_EQ(result.status, 128 + signal_number) << "the signal came too late to test";
        const Bytes written = file_exists(frames) ? read_file(frames) : Bytes();
        ASSERT_EQ(written.size() % RECORD_SIZE, 0u);
        const std::size_t held = written.size() / RECORD_SIZE;
        EXPECT_EQ(result.err, "framepack-video: " + frames + ": interrupted: " +
                                  (held == 0 ? std::string("no frame made; the file is as it was")
                                             : "holds frames 0 to " + std::to_string(held - 1)) + "\n");
        EXPECT_EQ(temporary_files(dir.path()), 0u);
        // No ffmpeg of this run is left.
        EXPECT_NE(run_shell("pgrep -f \"^ffmpeg .*$1\"", {clip}).status, 0) << "an ffmpeg is still running";
    }
}

TEST_F(VideoRun, StatusLineShowsOnATerminalOnly) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=1", "sine=d=1", "-c:v ffv1 -c:a flac");
    RunOptions on_terminal;
    on_terminal.err = Output::terminal;
    RunResult shown = run_video({clip, frames}, on_terminal);
    ASSERT_EQ(shown.status, 0) << shown.terminal;
    EXPECT_NE(shown.terminal.find("\rframe "), std::string::npos) << shown.terminal;
    EXPECT_NE(shown.terminal.find(" of about 25 (0:"), std::string::npos) << shown.terminal;
    // The summary, whole, however long the folder's name: where it is wider
    // than the terminal it goes on after a comma on a line of its own.
    std::string summary = shown.terminal.substr(shown.terminal.rfind('\r') + 1);
    std::replace(summary.begin(), summary.end(), '\n', ' ');
    EXPECT_EQ(summary.substr(0, summary.find_last_not_of(' ') + 1), frames + ": 25 frames, 0:01 at 25 fps, 0.1 MB")
        << shown.terminal;
    EXPECT_EQ(shown.out, progress_text(24));  // standard output is a file: the progress text as ever

    RunResult piped = run_video({clip, frames});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, progress_text(24));
    RunResult quiet = run_video({"--quiet", clip, frames}, on_terminal);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.terminal, "");
    EXPECT_EQ(quiet.out, "");
}

TEST_F(VideoRun, DitherGivesEachSampleTheLevelOfItsGrey) {
    SKIP_WITHOUT_FFMPEG();
    // Flat grey 128: the device's own thresholds give the left half's
    // columns 2, 1, 2, 1 and the right half's 2, 2, ...; dithered to 85 and
    // 170, every column of both halves mixes levels 1 and 2 alike.
    make_lavfi_clip(clip, "color=c=0x808080:s=320x240:r=25:d=0.2", "", "-c:v ffv1 -pix_fmt yuv444p");
    std::map<std::string, Bytes> made;
    for (const char* dither : {"none", "ordered", "diffusion"}) {
        SCOPED_TRACE(dither);
        RunResult run = run_video({"--dither", dither, "--no-sound", clip, frames});
        ASSERT_EQ(run.status, 0) << run.err;
        made[dither] = read_file(frames);
    }
    const Bytes& none = made["none"];
    EXPECT_EQ(level_of(none, 0, 20, 0), 2u);
    EXPECT_EQ(level_of(none, 0, 20, 1), 1u);
    EXPECT_EQ(level_of(none, 0, 20, ROW_SAMPLES / 2 + 1), 2u);
    for (const char* dither : {"ordered", "diffusion"}) {
        SCOPED_TRACE(dither);
        const Bytes& file = made[dither];
        EXPECT_NE(file, none);
        int twos[2] = {0, 0};
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
                const unsigned level = level_of(file, 0, y, x);
                ASSERT_TRUE(level == 1 || level == 2) << y << " " << x;
                twos[x < ROW_SAMPLES / 2] += level == 2;
            }
        const int half = PACKED_ROWS * ROW_SAMPLES / 2;
        EXPECT_NEAR(twos[0], twos[1], half / 10);
        EXPECT_NEAR(twos[0], half / 2, half / 5);
    }
}

TEST_F(VideoRun, PartOfTheVideoKeepsItsSoundInStep) {
    SKIP_WITHOUT_FFMPEG();
    // White frame 50 and its tone (2.00 s to 2.04 s); from 1 s on, for 2 s.
    make_lavfi_clip(clip, "color=c=black:s=320x240:r=25:d=4,drawbox=c=white:t=fill:enable='eq(n,50)'",
              "sine=f=1000:sample_rate=48000:d=4,volume=0:enable='not(between(t,2,2.04))'", "-c:v ffv1 -c:a pcm_s16le");
    RunResult run = run_video({"--start", "1", "--duration", "2", clip, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = read_file(frames);
    ASSERT_EQ(written.size(), 50 * RECORD_SIZE);
    for (std::size_t k = 0; k < 50; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(level_of(written, k, 20, 150), k == 25 ? 3u : 0u);
        if (k == 25) {
            EXPECT_GT(peak_loudness(written, k), 5);
        } else if (k < 24 || k > 26) {
            EXPECT_LT(peak_loudness(written, k), 2);
        }
    }
}

TEST_F(VideoRun, AtFilterAndGainDoWhatTheySay) {
    SKIP_WITHOUT_FFMPEG();
    // 16:9, white in its top tenth, black below; a quiet tone (-48 dBFS).
    make_lavfi_clip(clip, "color=c=black:s=640x360:r=25:d=0.4,drawbox=c=white:t=fill:x=0:y=0:w=640:h=36",
              "sine=f=440:sample_rate=48000:d=0.4,volume=-30dB", "-c:v ffv1 -c:a pcm_s16le");
    const struct {
        std::vector<std::string> options;
        unsigned top_level;   // of the first row, in the middle
        bool loud;            // the tone reaches a quarter of full scale
    } cases[] = {
        {{}, 0, false},                                   // crop keeps the middle: no white
        {{"--at", "top"}, 3, false},                      // the top rows
        {{"--at", "0%"}, 3, false},
        {{"--at", "bottom"}, 0, false},
        {{"--filter", "negate"}, 3, false},               // the user's filter before the scaling
        {{"--gain", "40"}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dither", "none", clip, frames});
        RunResult run = run_video(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes written = read_file(frames);
        ASSERT_EQ(written.size(), 10 * RECORD_SIZE);
        EXPECT_EQ(level_of(written, 5, 0, ROW_SAMPLES / 2), c.top_level);
        EXPECT_EQ(peak_loudness(written, 5) > 32, c.loud) << peak_loudness(written, 5);
        EXPECT_GT(peak_loudness(written, 5), 0) << "the tone is dithered, not cut to silence";
    }
}

// framepack-video run with an ffmpeg first on the PATH that notes each of
// its runs; how many of them made a picture (segments: more than one).
struct CountedRun {
    RunResult run;
    std::size_t picture_processes = 0;
};

CountedRun run_counting_ffmpeg(const TempDir& tools, const std::vector<std::string>& video_args) {
    const std::string log = tools / "runs.log";
    const std::string bin = write_stand_ins(tools, "exec /usr/bin/ffprobe \"$@\"",
                                            "echo \"$*\" >> '" + log + "'\nexec /usr/bin/ffmpeg \"$@\"");
    std::remove(log.c_str());
    std::vector<std::string> args = {"-c", "PATH=\"$0:$PATH\" exec \"$@\"", bin, FRAMEPACK_VIDEO_PATH};
    args.insert(args.end(), video_args.begin(), video_args.end());
    CountedRun counted;
    counted.run = run_program("/bin/sh", args);
    const Bytes runs = file_exists(log) ? read_file(log) : Bytes();
    const std::string text(runs.begin(), runs.end());
    for (std::size_t at = text.find(" -vf "); at != std::string::npos; at = text.find(" -vf ", at + 1))
        ++counted.picture_processes;
    return counted;
}

// Segments against one process: frames the same, byte for byte, and more
// than one picture process.
void expect_segments_exact(const TempDir& tools, const std::string& clip, const std::string& frames,
                           const std::vector<std::string>& options) {
    SCOPED_TRACE(::testing::PrintToString(options));
    Bytes made[2];
    const char* jobs[2] = {"1", "3"};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--jobs", jobs[i], clip, frames});
        const CountedRun counted = run_counting_ffmpeg(tools, args);
        ASSERT_EQ(counted.run.status, 0) << counted.run.err;
        if (i == 1) {
            EXPECT_GT(counted.picture_processes, 1u) << "no segments";
        }
        made[i] = read_file(frames);
    }
    EXPECT_GT(made[0].size(), 200 * RECORD_SIZE);
    EXPECT_EQ(made[0].size(), made[1].size());
    EXPECT_TRUE(made[0] == made[1]) << "the segments' frames differ from one process's";
}

TEST_F(VideoRun, SegmentsInParallelGiveTheFramesOfOneProcess) {
    SKIP_WITHOUT_FFMPEG();
    // 35 s at 30 fps, a key frame every 50.  (FLAC: AAC's priming would
    // start the picture after the file, and no segments.)
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=30:d=35", "sine=f=440:d=35", "-c:v libx264 -preset ultrafast -g 50 -c:a flac");
    // The dither follows the joined frames, whatever made them: none where
    // a case is about the segments' plan, so that the sanitizers' build
    // takes seconds, not minutes; every dither once.
    const std::vector<std::string> cases[] = {
        {},
        {"--dither", "diffusion", "--fps", "30"},
        {"--dither", "ordered", "--start", "3.5", "--duration", "0:00:25"},
        {"--dither", "none", "--last", "400"},  // stops inside the second segment
        {"--dither", "none", "--fit", "pad"},
        // What follows the frames in order: a band, levels, sharpness.
        {"--dither", "none", "--at", "auto", "--levels", "auto", "--gamma", "1.5", "--sharpen", "0.5"},
    };
    TempDir tools;
    for (const auto& options : cases)
        expect_segments_exact(tools, clip, frames, options);
    // An MP4's time base, 1/15360 of a second, against a grid of 1/25: a
    // segment starts only where both are whole, else a frame halfway
    // between two grid points rounds the other way.  Key frames every 7,
    // so that the segments start at many different places.
    const std::string mp4 = dir / "clip.mp4";
    make_lavfi_clip(mp4, "testsrc2=s=320x240:r=30:d=25", "", "-c:v libx264 -preset ultrafast -g 7");
    for (const char* fps : {"25", "24"})
        expect_segments_exact(tools, mp4, frames, {"--no-sound", "--dither", "none", "--fps", fps});
}

TEST_F(VideoRun, SegmentsAreExactOrNotUsed) {
    SKIP_WITHOUT_FFMPEG();
    const struct {
        const char* what;
        std::string script;  // makes "$1"
        std::vector<std::string> options;
        std::size_t picture_processes;  // with --jobs 3; 0: not counted
    } cases[] = {
        {"frames only before 2 s and after 15 s",
         "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=20 -vf \"select='lt(t,2)+gt(t,15)'\" "
         "-fps_mode passthrough -c:v ffv1 \"$1\"",
         {"--no-sound", "--dither", "none"}, 0},
        {"a picture that starts 12 s after the sound",
         "exec ffmpeg -nostdin -v error -y -f lavfi -i sine=d=25 -itsoffset 12 -f lavfi -i testsrc2=s=160x120:r=25:d=13 "
         "-map 1:v -map 0:a -c:v ffv1 -c:a flac \"$1\"",
         {"--dither", "none"}, 1},  // the picture and the file start apart: one process
        // (At 250 fps a segment is under 3 s, its frames' memory bounded:
        // many segments, each after a frame off the 30 fps grid.)
        {"frame times that vary (up to 15 ms either way of a 30 fps grid)",
         "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=25 "
         "-vf \"setpts='(N/30+0.015*sin(N))/TB'\" -fps_mode passthrough -c:v ffv1 \"$1\"",
         {"--no-sound", "--dither", "none", "--fps", "250"}, 9},
        {"--duration far past the end", "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=12 -c:v ffv1 \"$1\"",
         {"--no-sound", "--dither", "none", "--duration", "300"}, 3},  // one round of 4 s segments
        {"a --start between two frames", "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=14 -c:v ffv1 \"$1\"",
         {"--no-sound", "--dither", "none", "--start", "3.51"}, 1},
        {"--start with --last, stopping inside a later segment",
         "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=60 -c:v libx264 -preset ultrafast -g 25 \"$1\"",
         {"--no-sound", "--dither", "none", "--start", "4", "--last", "900"}, 3},
        {"AAC's priming: the picture starts 23 ms after the file, one process",
         "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=35 -f lavfi -i sine=d=35 "
         "-c:v libx264 -preset ultrafast -g 30 -c:a aac \"$1\"",
         {"--dither", "none"}, 1},
        {"a filter of the user's: one process", "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=30 -c:v ffv1 \"$1\"",
         {"--no-sound", "--dither", "none", "--filter", "eq=contrast=1.2"}, 1},
    };
    TempDir tools;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult made = run_shell(c.script, {clip});
        ASSERT_EQ(made.status, 0) << made.err;
        Bytes made_by[2];
        std::size_t picture_processes = 0;
        const char* jobs[2] = {"1", "3"};
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> args = {"--jobs", jobs[i]};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), {clip, frames});
            const CountedRun counted = run_counting_ffmpeg(tools, args);
            ASSERT_EQ(counted.run.status, 0) << counted.run.err;
            picture_processes = counted.picture_processes;
            made_by[i] = read_file(frames);
        }
        EXPECT_GT(made_by[0].size(), 0u);
        EXPECT_TRUE(made_by[0] == made_by[1]) << "the segments' frames differ from one process's";
        if (c.picture_processes > 0) {
            EXPECT_EQ(picture_processes, c.picture_processes);
        }
    }
}

TEST_F(VideoRun, VideoFromAPipeIsDecodedOnceWithItsSound) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=3", "sine=f=440:d=3", "-c:v ffv1 -c:a flac");
    RunResult from_file = run_video({clip, frames});
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    const Bytes expected = read_file(frames);
    ASSERT_EQ(expected.size(), 75 * RECORD_SIZE);
    const struct {
        const char* what;
        std::string script;  // $1 framepack-video, $2 clip, $3 frame file, $4 a FIFO's name
        bool copied;         // through a pipe; a file is read as itself
    } ways[] = {
        {"standard input as -, a file", "exec timeout 20 \"$1\" - \"$3\" < \"$2\"", false},
        {"standard input as -, a pipe", "cat \"$2\" | timeout 20 \"$1\" - \"$3\"", true},
        {"/dev/stdin, a pipe", "cat \"$2\" | timeout 20 \"$1\" /dev/stdin \"$3\"", true},
        {"/dev/stdin, a file", "exec timeout 20 \"$1\" /dev/stdin \"$3\" < \"$2\"", false},
        {"/dev/fd/5, a file", "exec 5< \"$2\"; exec timeout 20 \"$1\" /dev/fd/5 \"$3\"", false},
        {"a FIFO", "mkfifo \"$4\" && { timeout 20 cat \"$2\" > \"$4\" & } && timeout 20 \"$1\" \"$4\" \"$3\"; s=$?; wait; exit $s", true},
    };
    // (Bounded: a run that deadlocks fails the test rather than hang it.)
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        fs::remove(frames);
        fs::remove(dir / "video.fifo");
        RunResult run = run_shell(way.script, {FRAMEPACK_VIDEO_PATH, clip, frames, dir / "video.fifo"});
        EXPECT_EQ(run.status, 0) << run.err;
        if (way.copied) {
            EXPECT_NE(run.err.find(": read from a copy beside " + frames + " (0."), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(temporary_files(dir.path()), 0u) << "the copy is left behind";
        EXPECT_TRUE(read_file(frames) == expected) << "differs from the video read as a file";
    }
}

// A piped video is copied whole before its first frame: an interrupt
// while it comes ends the run at once, the old frame file as it was and
// the copy gone.
TEST_F(VideoRun, InterruptOfAVideoFromAFifoLeavesTheFileAsItWas) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=20", "sine=f=440:d=20", "-c:v libx264 -preset ultrafast -c:a aac -f matroska");
    const std::string fifo = dir / "video.fifo";
    const Bytes old(2 * RECORD_SIZE, 0x2D);
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        write_file(frames, old);
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // A writer that gives half the video, then waits.
        RunningProgram writer = start_program("/bin/sh", {"-c", "exec > \"$1\"; head -c $(( $(wc -c < \"$0\") / 2 )) \"$0\"; exec sleep 30",
                                                          clip, fifo});
        RunningProgram run = start_program(FRAMEPACK_VIDEO_PATH, {fifo, frames});
        // Until the copy has begun (or ten seconds).
        for (int waited = 0; waited < 200; ++waited) {
            std::uintmax_t held = 0;
            for (const auto& entry : fs::directory_iterator(dir.path()))
                if (entry.path().extension() == ".tmp")
                    held = std::max(held, fs::file_size(entry.path()));
            if (held > 0)
                break;
            usleep(50 * 1000);
        }
        usleep(200 * 1000);
        kill(run.pid, signal_number);
        RunResult result = finish_program(run, 5);
        kill(writer.pid, SIGKILL);
        finish_program(writer, 5);
        EXPECT_EQ(result.status, 128 + signal_number) << result.err;
        EXPECT_EQ(result.err, "framepack-video: " + frames + ": interrupted: no frame made; the file is as it was\n");
        EXPECT_TRUE(read_file(frames) == old);
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

TEST_F(VideoRun, TvRangeAndFullRangeGiveTheSameLevels) {
    SKIP_WITHOUT_FFMPEG();
    // The same ramp from black to white, stored in the two ranges.
    // (16 to 235 in TV range, the usual H.264; 0 to 255 in full range.)
    const std::string ramp = "nullsrc=s=304x39:r=25:d=0.2,format=gray,geq=lum='X*255/303'";
    const std::string tv = dir / "tv.mkv", full = dir / "full.mkv";
    make_lavfi_clip(tv, ramp, "", "-vf scale=out_range=tv,format=yuv420p -color_range tv -c:v ffv1");
    make_lavfi_clip(full, ramp, "", "-vf format=yuvj420p -c:v ffv1");
    Bytes levels[2];
    const std::string* clips[2] = {&tv, &full};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(*clips[i]);
        RunResult run = run_video({"--dither", "none", "--fit", "stretch", *clips[i], frames});
        ASSERT_EQ(run.status, 0) << run.err;
        levels[i] = read_file(frames);
        for (std::size_t y : {std::size_t{0}, std::size_t{20}}) {
            for (std::size_t x = 0; x < 4; ++x)
                EXPECT_EQ(level_of(levels[i], 0, y, x), 0u) << "black at " << x;
            for (std::size_t x = ROW_SAMPLES - 4; x < ROW_SAMPLES; ++x)
                EXPECT_EQ(level_of(levels[i], 0, y, x), 3u) << "white at " << x;
        }
    }
    // Both are the ramp's own greys under the device's thresholds (column x
    // is grey x * 255 / 303), but where rounding moves a sample across one.
    const unsigned thresholds[3][3] = {{76, 102, 229}, {25, 153, 178}, {51, 127, 204}};  // A, B, C
    for (int i = 0; i < 2; ++i) {
        std::size_t off = 0;
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            const bool left = x < ROW_SAMPLES / 2, even = x % 2 == 0;
            const unsigned* set = thresholds[left ? (even ? 0 : 1) : (even ? 2 : 0)];
            const unsigned grey = static_cast<unsigned>(x * 255 / 303);
            const unsigned expected = (set[0] <= grey) + (set[1] <= grey) + (set[2] <= grey);
            off += level_of(levels[i], 0, 20, x) != expected;
        }
        EXPECT_LE(off, ROW_SAMPLES / 20) << *clips[i] << ": " << off << " samples off the ramp";
    }
    std::size_t differ = 0;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            differ += level_of(levels[0], 0, y, x) != level_of(levels[1], 0, y, x);
    // Rounding may move a sample across a threshold; a range taken for the
    // other would move a tenth of them.
    EXPECT_LE(differ, PACKED_ROWS * 4) << "the ranges differ in " << differ << " samples";
}

}  // namespace

#endif  // _WIN32
