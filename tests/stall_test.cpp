// Show that every run stops on SIGINT, SIGTERM and SIGHUP at once, whatever
// its children do: an ffmpeg that does not read what it is sent, that does
// not finish, that sends nothing, an ffprobe that waits for a FIFO, a
// FIFO as output whose reader does not read.  Each run ends by the signal
// within a few seconds (the wait is the test's bound, not a speed figure),
// and leaves no child and no temporary file behind.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(Stall, Posix) { GTEST_SKIP() << "skipped on Windows: needs POSIX signals, FIFOs and shell stand-ins"; }

#else

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

namespace {

// Longer than this, and the run was not stopped by the signal.
constexpr int SECONDS_ALLOWED = 3;

// What shows that a run has reached its stall: its child's command (a
// sleeping stand-in, ffmpeg writing into a FIFO nobody reads), or its
// temporary frame file, made just before it opens a FIFO to copy.
enum class Stalled { at_child, at_fifo };

struct Stall {
    const char* what;
    const char* program;  // FRAMEVIEW_PATH or FRAMEPACK_VIDEO_PATH
    std::string ffmpeg;   // the stand-in's body; "" for the real one
    std::vector<std::string> args;  // with $CLIP, $FRAMES, $OUT for the files
    bool needs_ffmpeg;
    std::string child = "sleep 60";  // the command the stalled child runs
    Stalled stalled = Stalled::at_child;
};

class StallTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir tools;
    // What the runs start carries the mark, so that a child left behind is found.
    const ProcessMark mark;
    std::string sleeper = "exec sleep 60";

    std::vector<std::string> with_files(const std::vector<std::string>& args) {
        std::vector<std::string> out;
        for (const std::string& a : args)
            out.push_back(a == "$CLIP" ? dir / "clip" : a == "$FRAMES" ? dir / "in.frames" : a == "$OUT" ? dir / "out.mkv" : a);
        return out;
    }

    // One run for each signal, all at once, each sent its own signal.
    void expect_stopped_by_each_signal(const Stall& stall) {
        SCOPED_TRACE(stall.what);
        std::string program = stall.program;
        std::vector<std::string> args = with_files(stall.args);
        if (!stall.ffmpeg.empty()) {
            const std::string bin = write_stand_ins(tools, "echo codec_type=video\necho duration=1", stall.ffmpeg);
            args.insert(args.begin(), {"-c", "PATH=\"$0:$PATH\" exec \"$@\"", bin, program});
            program = "/bin/sh";
        }
        const int signals[] = {SIGINT, SIGTERM, SIGHUP};
        std::vector<RunningProgram> runs;
        // Each run a frame file of its own: a second run onto one is refused.
        // And a FIFO of its own where the test made one for each: what a
        // FIFO's writer gives goes to whichever of its readers reads first.
        for (std::size_t i = 0; i < std::size(signals); ++i) {
            std::vector<std::string> own = args;
            const std::string own_clip = dir / ("clip" + std::to_string(i));
            for (std::string& a : own)
                if (a == dir / "new.frames")
                    a = dir / ("new" + std::to_string(i) + ".frames");
                else if (a == dir / "clip" && std::filesystem::exists(own_clip))
                    a = own_clip;
            runs.push_back(start_program(program, own));
        }
        // Each run has reached its stall.
        if (stall.stalled == Stalled::at_child)
            EXPECT_TRUE(mark.wait_for(stall.child, runs.size())) << "the children did not all stall";
        else
            EXPECT_TRUE(wait_until([&] { return temporary_files(dir.path()) >= runs.size(); }))
                << "the runs did not all reach the FIFO";
        for (std::size_t i = 0; i < runs.size(); ++i)
            kill(runs[i].pid, signals[i]);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            RunResult result = finish_program(runs[i], SECONDS_ALLOWED);
            EXPECT_EQ(result.signal, signals[i]) << "status " << result.status << ": " << result.err;
        }
        EXPECT_EQ(mark.living(), std::vector<std::string>{}) << "a child is still running";
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
};

TEST_F(StallTest, EverySignalEndsARunWhoseChildStalls) {
    write_file(dir / "in.frames", Bytes(50 * RECORD_SIZE, 0x1B));
    write_file(dir / "clip", Bytes(100, 1));
    const Stall stalls[] = {
        {"frameview --video, ffmpeg reads nothing", FRAMEVIEW_PATH, sleeper, {"--video", "$FRAMES", "$OUT"}, false},
        {"frameview --video, ffmpeg slow to finish", FRAMEVIEW_PATH, "cat >/dev/null; " + sleeper,
         {"--video", "$FRAMES", "$OUT"}, false},
        {"framepack-video, ffmpeg sends nothing", FRAMEPACK_VIDEO_PATH, sleeper,
         {"--jobs", "1", "--no-sound", "$CLIP", dir / "new.frames"}, false},
        {"framepack-video, ffmpeg sends a frame and stalls", FRAMEPACK_VIDEO_PATH,
         black_pgm_frames(1) + "\n" + sleeper, {"--jobs", "1", "--no-sound", "$CLIP", dir / "new.frames"}, false},
    };
    for (const Stall& stall : stalls)
        expect_stopped_by_each_signal(stall);
}

TEST_F(StallTest, EverySignalEndsARunOnAFifo) {
    SKIP_WITHOUT_FFMPEG();
    // Noise, so that the video is far larger than a FIFO holds.
    Bytes noise(300 * RECORD_SIZE);
    std::mt19937 pick(7);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(pick());
    write_file(dir / "in.frames", noise);
    for (int i = 0; i < 3; ++i)  // one for each run
        ASSERT_EQ(mkfifo((dir / ("clip" + std::to_string(i))).c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "out.mkv").c_str(), 0600), 0);
    const Stall stalls[] = {
        {"framepack-video, ffprobe waits for a FIFO's writer", FRAMEPACK_VIDEO_PATH, "", {"$CLIP", dir / "new.frames"}, true,
         "", Stalled::at_fifo},
        {"frameview --video, a FIFO whose reader does not read", FRAMEVIEW_PATH, "", {"--video", "$FRAMES", "$OUT"}, true,
         "ffmpeg "},
    };
    // A reader that opens the FIFO and never reads.
    const int idle_reader = open((dir / "out.mkv").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(idle_reader, 0);
    for (const Stall& stall : stalls)
        expect_stopped_by_each_signal(stall);
    close(idle_reader);
}

}  // namespace

#endif
