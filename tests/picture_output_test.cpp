// Show that a picture frameview writes is never half there: it appears
// under its name only when whole, a failed or interrupted run leaves the old
// file and any link to it as they were and no temporary file behind, and a
// reader of --info that leaves early ends the listing quietly.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "e2e_helpers.h"
#include "frame_model.h"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const Bytes OLD_PICTURE = {'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

// Records of noise: every sample changes in every frame, the slowest input.
Bytes noise_frames(int records) {
    Bytes bytes(static_cast<std::size_t>(records) * RECORD_SIZE);
    std::mt19937 pick(7);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(pick());
    return bytes;
}

class PictureOutput : public ::testing::Test {
protected:
    TempDir dir;
    std::string frames = dir / "in.frames";
    // The user's picture and a link to it; without an extension, so that
    // every mode may write them.
    std::string target = dir / "target";
    std::string link = dir / "latest";

    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "skipped on Windows: links, FIFOs, /dev/stdout and signals are POSIX things (see WindowsNames and WindowsVideo)";
#endif
        write_file(target, OLD_PICTURE);
        fs::create_symlink("target", link);
    }

    // The folder holds the frame file, the picture and its link, nothing else.
    void expect_no_other_files() const {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "in.frames" || name == "target" || name == "latest") << "left behind: " << name;
        }
    }

    void expect_link_kept() const {
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "target");
    }
};

TEST_F(PictureOutput, StandardOutputAndFifosAreWrittenInPlace) {
    SKIP_UNLESS_POSIX("pipes and FIFOs");
    write_file(frames, noise_frames(5));
    RunResult direct = run_program(FRAMEVIEW_PATH, {frames, dir / "direct.png"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    const Bytes picture = read_file(dir / "direct.png");
    fs::create_symlink("/dev/stdout", dir / "out-link.png");
    for (const std::string& name : {std::string("/dev/stdout"), dir / "out-link.png"}) {
        SCOPED_TRACE(name);
        RunResult piped = run_program("/bin/bash", {"-c", "\"$1\" \"$2\" \"$3\" | cat > \"$4\"; exit ${PIPESTATUS[0]}",
                                                    "bash", FRAMEVIEW_PATH, frames, name, dir / "piped.png"});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(read_file(dir / "piped.png"), picture);
    }
}

TEST_F(PictureOutput, VideoOntoAFifoReachesItsReaderWhole) {
    SKIP_WITHOUT_FFMPEG();
    write_file(frames, noise_frames(40));
    const std::string fifo = dir / "out.mkv", got = dir / "got.mkv";
    // Bounded, so that a reader who never gets its end fails the test rather than hang it.
    RunResult run = run_shell("mkfifo \"$3\" && { timeout 20 cat \"$3\" > \"$4\" & } && timeout 20 \"$1\" --video \"$2\" \"$3\"; s=$?; wait; exit $s",
                              {FRAMEVIEW_PATH, frames, fifo, got});
    ASSERT_EQ(run.status, 0) << run.err;
    RunResult counted = run_shell("exec ffprobe -v error -count_frames -select_streams v -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 \"$1\"", {got});
    EXPECT_EQ(counted.out, "40\n") << counted.err;
}

TEST_F(PictureOutput, PictureThroughALinkReplacesTheLinksTargetAndKeepsTheLink) {
    SKIP_UNLESS_POSIX("symbolic links");
    write_file(frames, frame_file_of(3));
    for (const char* mode : {"--animate", "--scale"}) {
        SCOPED_TRACE(mode);
        write_file(target, OLD_PICTURE);
        std::vector<std::string> args = {mode, frames, link};
        if (std::string(mode) == "--scale")
            args.insert(args.begin() + 1, "1");
        RunResult run = run_frameview(args);
        EXPECT_EQ(run.status, 0) << run.err;
        expect_link_kept();
        const Bytes written = read_file(target);
        ASSERT_GE(written.size(), 4u);
        const std::string magic(written.begin() + 1, written.begin() + 4);
        EXPECT_TRUE(magic == "IF8" || magic == "PNG") << magic;
        expect_no_other_files();
    }
}

TEST_F(PictureOutput, PictureThatCannotBeWrittenLeavesTheOldFileAndTheLink) {
    SKIP_UNLESS_POSIX("ulimit -f and symbolic links");
    write_file(frames, noise_frames(100));
    RunResult run = run_shell("ulimit -f 20 && exec \"$1\" --animate \"$2\" \"$3\"", {FRAMEVIEW_PATH, frames, link});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "frameview: " + link + ": cannot write: File too large\n");
    expect_link_kept();
    EXPECT_EQ(read_file(target), OLD_PICTURE);
    expect_no_other_files();
}

#ifndef _WIN32

TEST_F(PictureOutput, InterruptedPictureLeavesTheOldFileAndTheLink) {
    write_file(frames, noise_frames(1500));
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        RunningProgram run = start_program(FRAMEVIEW_PATH, {"--animate", frames, link});
        usleep(200 * 1000);
        kill(run.pid, signal_number);
        RunResult result = finish_program(run, 30);
        EXPECT_EQ(result.status, 128 + signal_number) << "the signal came too late to test";
        EXPECT_EQ(result.err, "frameview: " + link + ": interrupted: the picture was not written\n");
        expect_link_kept();
        EXPECT_EQ(read_file(target), OLD_PICTURE);
        expect_no_other_files();
    }
}

TEST_F(PictureOutput, SecondSignalStillRemovesTheTemporaryFile) {
    write_file(frames, noise_frames(1500));
    RunningProgram run = start_program(FRAMEVIEW_PATH, {"--animate", frames, link});
    usleep(200 * 1000);
    kill(run.pid, SIGSTOP);  // both signals are then delivered at once
    kill(run.pid, SIGTERM);
    kill(run.pid, SIGINT);
    kill(run.pid, SIGCONT);
    RunResult result = finish_program(run, 30);
    EXPECT_TRUE(result.status == 128 + SIGTERM || result.status == 128 + SIGINT) << result.status;
    EXPECT_EQ(read_file(target), OLD_PICTURE);
    expect_no_other_files();
}

TEST_F(PictureOutput, ListingWhoseReaderLeavesEndsQuietly) {
    // Far more lines than a pipe holds, so frameview is still writing when
    // head has gone.
    write_file(frames, frame_file_of(3000));
    RunResult run = run_program("/bin/bash", {"-c", "\"$1\" --info \"$2\" | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}",
                                              "bash", FRAMEVIEW_PATH, frames});
    EXPECT_EQ(run.status, 128 + SIGPIPE);
    EXPECT_EQ(run.err, "");
}

#endif  // _WIN32

}  // namespace
