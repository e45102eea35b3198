// Show that segments decoded at once give the frames of one process, byte
// for byte, or are not used: on gaps, a late picture, MP4's and Matroska's
// clocks, frame times off the grid, --start with --last, AAC's priming and
// a filter of the user's (counting ffmpeg's runs); a later segment that
// fails given way to the rest in one process; and the search dither's
// records the same with any --jobs.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(VideoSegments, Posix) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg and a POSIX shell"; }

#else

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

class VideoSegments : public VideoFiles {};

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

// One case of segments against one process, each a test of its own so
// that the cases run at once.
struct ParallelCase {
    const char* name;
    bool mp4;  // the MP4 clip; otherwise the Matroska one
    std::vector<std::string> options;
};

void PrintTo(const ParallelCase& c, std::ostream* os) { *os << c.name; }

class SegmentsInParallel : public VideoSegments, public ::testing::WithParamInterface<ParallelCase> {};

TEST_P(SegmentsInParallel, GiveTheFramesOfOneProcess) {
    SKIP_WITHOUT_FFMPEG();
    if (GetParam().mp4) {
        // An MP4's time base, 1/15360 of a second, against a grid of 1/25: a
        // segment starts only where both are whole, else a frame halfway
        // between two grid points rounds the other way.  Key frames every 7,
        // so that the segments start at many different places.
        make_lavfi_clip(clip, "testsrc2=s=320x240:r=30:d=25", "", "-c:v libx264 -preset ultrafast -g 7");
    } else {
        // 35 s at 30 fps, a key frame every 50.  (FLAC: AAC's priming would
        // start the picture after the file, and no segments.)
        make_lavfi_clip(clip, "testsrc2=s=320x240:r=30:d=35", "sine=f=440:d=35", "-c:v libx264 -preset ultrafast -g 50 -c:a flac");
    }
    TempDir tools;
    expect_segments_exact(tools, clip, frames, GetParam().options);
}

// The dither follows the joined frames, whatever made them: none where a
// case is about the segments' plan, so that the sanitizers' build takes
// seconds, not minutes; every dither once.
INSTANTIATE_TEST_SUITE_P(
    VideoSegments, SegmentsInParallel,
    ::testing::Values(
        ParallelCase{"Defaults", false, {}},
        ParallelCase{"DiffusionAtTheSourcesRate", false, {"--dither", "diffusion", "--fps", "30"}},
        ParallelCase{"OrderedPart", false, {"--dither", "ordered", "--start", "3.5", "--duration", "0:00:25"}},
        ParallelCase{"LastInsideTheSecondSegment", false, {"--dither", "none", "--last", "400"}},
        ParallelCase{"Pad", false, {"--dither", "none", "--fit", "pad"}},
        // What follows the frames in order: a band, levels, sharpness.
        ParallelCase{"BandLevelsGammaSharpen", false,
                     {"--dither", "none", "--at", "auto", "--levels", "auto", "--gamma", "1.5", "--sharpen", "0.5"}},
        ParallelCase{"Mp4At25", true, {"--no-sound", "--dither", "none", "--fps", "25"}},
        ParallelCase{"Mp4At24", true, {"--no-sound", "--dither", "none", "--fps", "24"}}),
    [](const ::testing::TestParamInfo<ParallelCase>& info) { return std::string(info.param.name); });

// A clip where segments may or may not be exact, and what they must do.
struct ExactCase {
    const char* name;
    const char* what;
    std::string script;  // makes "$1"
    std::vector<std::string> options;
    std::size_t picture_processes;  // with --jobs 3; 0: not counted
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.what; }

class SegmentsExactOrNotUsed : public VideoSegments, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(SegmentsExactOrNotUsed, AsOneProcess) {
    SKIP_WITHOUT_FFMPEG();
    const ExactCase& c = GetParam();
    SCOPED_TRACE(c.what);
    TempDir tools;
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

// The default dither, whose search runs on as many threads as --jobs
// says, three at most (one; three for --jobs 4; by default one a core),
// gives the same records with any: on a clip with motion, cuts and a still
// part held through its grain.
TEST_F(VideoSegments, TheSearchGivesTheSameRecordsWithAnyJobs) {
    SKIP_WITHOUT_FFMPEG();
    const RunResult made = run_shell(
        "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=25:d=6 "
        "-f lavfi -i smptebars=s=320x240:r=25:d=5 -f lavfi -i mandelbrot=s=320x240:r=25 "
        "-filter_complex \"[1]noise=alls=6:allf=t[grain];[2]trim=duration=7,setpts=PTS-STARTPTS[deep];"
        "[0][grain][deep]concat=n=3:v=1:a=0\" -c:v libx264 -preset ultrafast -g 25 \"$1\"",
        {clip});
    ASSERT_EQ(made.status, 0) << made.err;
    TempDir tools;
    const std::vector<std::vector<std::string>> jobs = {{"--jobs", "1"}, {"--jobs", "4"}, {}};
    Bytes first;
    for (const std::vector<std::string>& given : jobs) {
        SCOPED_TRACE(::testing::PrintToString(given));
        std::vector<std::string> args = given;
        args.insert(args.end(), {"--no-sound", clip, frames});
        const CountedRun counted = run_counting_ffmpeg(tools, args);
        ASSERT_EQ(counted.run.status, 0) << counted.run.err;
        const Bytes records = read_file(frames);
        EXPECT_EQ(records.size(), 450 * RECORD_SIZE);
        if (first.empty())
            first = records;
        else
            EXPECT_TRUE(records == first) << "the records differ from those of --jobs 1";
    }
}

// A later segment whose ffmpeg fails (its key frame, say, does not decode
// alone: parameters the file gives once, at its start) gives way to the
// rest of the run in one process from the segment before's start, which
// goes on after the frames it gave: the records are one process's.  Where
// that fails too, the run fails with its line.  A stand-in ffmpeg fails
// the runs that stop at a decoding error, as such a segment's would.
struct FailingSegmentCase {
    const char* name;
    std::string ffmpeg;  // the stand-in's body; $FRAME is a frame's bytes
    bool recovers;
    std::vector<std::string> options;  // the rest's end comes from the last segment's
};

void PrintTo(const FailingSegmentCase& c, std::ostream* os) { *os << c.name; }

class FailingSegment : public VideoSegments, public ::testing::WithParamInterface<FailingSegmentCase> {};

TEST_P(FailingSegment, GivesWayToTheRestInOneProcess) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=30:d=35", "", "-c:v libx264 -preset ultrafast -g 50");
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {"--no-sound", clip, frames});
    std::vector<std::string> one_args = {"--jobs", "1"};
    one_args.insert(one_args.end(), args.begin(), args.end());
    const RunResult one = run_program(FRAMEPACK_VIDEO_PATH, one_args);
    ASSERT_EQ(one.status, 0) << one.err;
    const Bytes expected = read_file(frames);
    std::remove(frames.c_str());
    TempDir tools;
    const std::string count = tools / "failed";  // made by the stand-in where it fails a run
    const std::string frame_bytes = std::to_string(std::string("P5\n304 39\n255\n").size() + SCREEN_SAMPLES);
    const std::string bin =
        write_stand_ins(tools, "exec /usr/bin/ffprobe \"$@\"",
                        "FRAME=" + frame_bytes + " COUNT='" + count + "'\nstops=\ncase \" $* \" in *\" -xerror \"*) stops=1;; esac\n" +
                            GetParam().ffmpeg);
    std::vector<std::string> segmented = {"-c", "PATH=\"$0:$PATH\" exec \"$@\"", bin, FRAMEPACK_VIDEO_PATH, "--jobs", "3"};
    segmented.insert(segmented.end(), args.begin(), args.end());
    const RunResult run = run_program("/bin/sh", segmented);
    if (GetParam().recovers) {
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(file_exists(count)) << "no later segment stopped at an error";
        EXPECT_TRUE(read_file(frames) == expected) << "the records differ from one process's";
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("ffmpeg: the rest failed"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    VideoSegments, FailingSegment,
    ::testing::Values(
        // Every later segment stops at its first frame: the rest from the
        // first segment's start.
        FailingSegmentCase{"EveryLaterOneAtOnce",
                           "[ -n \"$stops\" ] && { : >\"$COUNT\"; echo 'error while decoding MB 21 0' >&2; exit 1; }\n"
                           "exec /usr/bin/ffmpeg \"$@\"",
                           true,
                           {}},
        // The same where --duration and --last end the run: so they end
        // the rest.
        FailingSegmentCase{"EndedByDuration",
                           "[ -n \"$stops\" ] && { : >\"$COUNT\"; exit 1; }\nexec /usr/bin/ffmpeg \"$@\"",
                           true,
                           {"--duration", "0:00:27.5"}},
        FailingSegmentCase{"EndedByLast",
                           "[ -n \"$stops\" ] && { : >\"$COUNT\"; exit 1; }\nexec /usr/bin/ffmpeg \"$@\"",
                           true,
                           {"--last", "640"}},
        // With --start the first segment seeks, and stops at an error too
        // (here it alone fails: its grid starts at the start): the rest
        // from the file's start, which seeks not (a rest that seeks, which
        // would land where the first segment failed, fails here).
        FailingSegmentCase{"FirstThatSeeks",
                           "case \"$stops $*\" in 1*start_time=4.4*) : >\"$COUNT\"; exit 1;;\n"
                           "  \" \"*-ss*start_time=4.4*) exit 1;; esac\n"
                           "exec /usr/bin/ffmpeg \"$@\"",
                           true,
                           {"--start", "4.4"}},
        // The first later segment stops after two frames, the others
        // decode: the rest goes on after those two.
        FailingSegmentCase{"OneAfterTwoFrames",
                           "if [ -n \"$stops\" ] && [ ! -e \"$COUNT\" ]; then : >\"$COUNT\"\n"
                           "  /usr/bin/ffmpeg \"$@\" | head -c $((2 * FRAME)); exit 1; fi\n"
                           "exec /usr/bin/ffmpeg \"$@\"",
                           true,
                           {}},
        // The rest, which drops the frames before its own, fails as well.
        FailingSegmentCase{"AndTheRestToo",
                           "[ -n \"$stops\" ] && exit 1\n"
                           "case \"$*\" in *trim=start_frame*) echo 'the rest failed' >&2; exit 1;; esac\n"
                           "exec /usr/bin/ffmpeg \"$@\"",
                           false,
                           {}}),
    [](const ::testing::TestParamInfo<FailingSegmentCase>& info) { return std::string(info.param.name); });

// A video damaged inside, which one process decodes to its end all the
// same, every frame and a note of ffmpeg's errors: so do segments (a later
// one stops at the damage, the rest goes on from the segment before).
// (Not byte for byte: ffmpeg's mending of damage on several threads
// differs from run to run, one process's too.)
TEST_F(VideoSegments, DamagedVideoGivesEveryFrameAndANote) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x180:r=25:d=30", "", "-c:v libx264 -preset ultrafast -g 25");
    damage_clip(clip);
    const std::regex note(decoding_errors_note(clip));
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        TempDir tools;
        const CountedRun counted = run_counting_ffmpeg(tools, {"--jobs", jobs, "--no-sound", "--dither", "none", clip, frames});
        ASSERT_EQ(counted.run.status, 0) << counted.run.err;
        EXPECT_TRUE(std::regex_match(counted.run.err, note)) << counted.run.err;
        EXPECT_EQ(read_file(frames).size(), 750 * RECORD_SIZE);
        if (std::string(jobs) != "1") {
            EXPECT_GT(counted.picture_processes, 1u) << "no segments";
        }
    }
}

// One process that seeks decodes the key frame it lands on alone beside
// it, and where that stops at an error, it decodes from the file's start
// instead: the frames are those of the seek.  A stand-in ffmpeg fails the
// lone key frame's decoding, as such a file's would.
TEST_F(VideoSegments, OneProcessWhoseSeekDoesNotDecodeAloneDecodesFromTheStart) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=30:d=12", "", "-c:v libx264 -preset ultrafast -g 50");
    const std::vector<std::string> options = {"--jobs", "1", "--no-sound", "--start", "7.2", "--duration", "3", clip, frames};
    const RunResult seeking = run_program(FRAMEPACK_VIDEO_PATH, options);
    ASSERT_EQ(seeking.status, 0) << seeking.err;
    const Bytes expected = read_file(frames);
    EXPECT_EQ(expected.size(), 75 * RECORD_SIZE);
    TempDir tools;
    const std::string log = tools / "runs.log";
    const std::string bin = write_stand_ins(
        tools, "exec /usr/bin/ffprobe \"$@\"",
        "echo \"$*\" >> '" + log + "'\ncase \" $* \" in *\" -xerror \"*\" -f null \"*) exit 1;; esac\nexec /usr/bin/ffmpeg \"$@\"");
    std::vector<std::string> args = {"-c", "PATH=\"$0:$PATH\" exec \"$@\"", bin, FRAMEPACK_VIDEO_PATH};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = run_program("/bin/sh", args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(frames) == expected) << "the records differ from those of the seek";
    // The last picture command, the one the records came from, seeks not.
    const Bytes runs = read_file(log);
    std::string last;
    for (std::size_t at = 0, end; (end = std::string(runs.begin(), runs.end()).find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line(runs.begin() + static_cast<std::ptrdiff_t>(at), runs.begin() + static_cast<std::ptrdiff_t>(end));
        if (line.find(" -vf ") != std::string::npos)
            last = line;
    }
    EXPECT_EQ(last.find("-ss "), std::string::npos) << last;
}

// --last past the end of the video: the segments' records are kept and
// the run says it is too short, as one process does.
TEST_F(VideoSegments, LastPastTheEndKeepsTheRecordsAndSaysTooShort) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=160x90:r=25:d=24", "", "-c:v libx264 -preset ultrafast -g 25");
    TempDir tools;
    const CountedRun counted =
        run_counting_ffmpeg(tools, {"--jobs", "3", "--no-sound", "--dither", "none", "--last", "999", clip, frames});
    EXPECT_GT(counted.picture_processes, 1u) << "no segments";
    EXPECT_EQ(counted.run.status, 1);
    EXPECT_EQ(counted.run.err, "framepack-video: " + clip + ": too short: ends after frames 0 to 599 of 0 to 999\n");
    EXPECT_EQ(read_file(frames).size(), 600 * RECORD_SIZE);
}

INSTANTIATE_TEST_SUITE_P(
    VideoSegments, SegmentsExactOrNotUsed,
    ::testing::Values(
        ExactCase{"Gaps", "frames only before 2 s and after 15 s",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=20 -vf \"select='lt(t,2)+gt(t,15)'\" "
                  "-fps_mode passthrough -c:v ffv1 \"$1\"",
                  {"--no-sound", "--dither", "none"}, 0},
        ExactCase{"LatePicture", "a picture that starts 12 s after the sound",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i sine=d=25 -itsoffset 12 -f lavfi -i testsrc2=s=160x120:r=25:d=13 "
                  "-map 1:v -map 0:a -c:v ffv1 -c:a flac \"$1\"",
                  {"--dither", "none"}, 1},  // the picture and the file start apart: one process
        // (At 250 fps a segment is under 3 s, its frames' memory bounded:
        // many segments, each after a frame off the 30 fps grid.)
        ExactCase{"VaryingFrameTimes", "frame times that vary (up to 15 ms either way of a 30 fps grid)",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=25 "
                  "-vf \"setpts='(N/30+0.015*sin(N))/TB'\" -fps_mode passthrough -c:v ffv1 \"$1\"",
                  {"--no-sound", "--dither", "none", "--fps", "250"}, 9},
        ExactCase{"DurationPastTheEnd", "--duration far past the end",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=12 -c:v ffv1 \"$1\"",
                  {"--no-sound", "--dither", "none", "--duration", "300"}, 3},  // one round of 4 s segments
        ExactCase{"StartBetweenFrames", "a --start between two frames",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=14 -c:v ffv1 \"$1\"",
                  {"--no-sound", "--dither", "none", "--start", "3.51"}, 1},
        ExactCase{"StartWithLast", "--start with --last, stopping inside a later segment",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=60 -c:v libx264 -preset ultrafast -g 25 \"$1\"",
                  {"--no-sound", "--dither", "none", "--start", "4", "--last", "900"}, 3},
        // ffmpeg counts -t from the first frame after its seek: the last
        // segment ends by the part's frame count, not by its -t.
        ExactCase{"DurationEndsTheLastSegment", "--duration: the last segment ends with one process's last frame",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x90:r=25:d=30 -c:v libx264 -preset ultrafast -g 25 \"$1\"",
                  {"--no-sound", "--dither", "none", "--duration", "12"}, 3},
        ExactCase{"StartAndDurationEndTheLastSegment", "--start and --duration: the last segment ends as one process",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x90:r=25:d=30 -c:v libx264 -preset ultrafast -g 25 \"$1\"",
                  {"--no-sound", "--dither", "none", "--start", "3", "--duration", "20.03", "--fps", "30"}, 0},
        ExactCase{"AacPriming", "AAC's priming: the picture starts 23 ms after the file, one process",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=35 -f lavfi -i sine=d=35 "
                  "-c:v libx264 -preset ultrafast -g 30 -c:a aac \"$1\"",
                  {"--dither", "none"}, 1},
        ExactCase{"UsersFilter", "a filter of the user's: one process",
                  "exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x120:r=25:d=30 -c:v ffv1 \"$1\"",
                  {"--no-sound", "--dither", "none", "--filter", "eq=contrast=1.2"}, 1}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

}  // namespace

#endif  // _WIN32
