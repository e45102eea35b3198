// Show that a run never destroys the files it was given and never reports a
// wrong frame file as good: a frame file that is also an input or standard
// output is refused before anything is cut, a locked one is left alone, and
// closed descriptors, a file size limit, signals, names with control bytes
// and one log for both streams all end in an exact file or a reported failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e_helpers.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int LAST = 5;

class Safety : public ::testing::Test, protected ConversionFiles {
protected:
    Bytes side_bytes = side_data((LAST + 1) * SIDE_DATA_SIZE);
    Bytes clean_frames = expected_patterned_frames(LAST, side_bytes);

    void SetUp() override {
        write_file(side, side_bytes);
        for (int k = 0; k <= LAST + 1; ++k)  // one bitmap past the last frame, too
            write_bitmap(dir.path(), "pic" + std::to_string(k) + ".bmp", patterned_bitmap(k));
    }
    std::string bitmap(int k) const { return prefix + std::to_string(k) + ".bmp"; }

    // Every regular file in the folder and its bytes, to show nothing changed.
    std::map<std::string, Bytes> snapshot() const {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = read_file(entry.path().string());
        return files;
    }
};

struct SameFile {
    const char* what;
    bool posix_only;  // links
    // Makes the frame file name (relative to the run's folder) from the folder.
    std::string (*frame_file)(const std::string& dir);
    const char* message;
};

const SameFile SAME_FILES[] = {
    {"the side data by its own name", false, [](const std::string&) { return std::string("side.dat"); },
     "is also the side-data file"},
    {"the side data through ./ and ..", false,
     [](const std::string& d) { return "./../" + fs::path(d).filename().string() + "/./side.dat"; },
     "is also the side-data file"},
    {"the side data through a symbolic link", true,
     [](const std::string& d) {
         fs::create_symlink("side.dat", d + "/link.frames");
         return std::string("link.frames");
     },
     "is also the side-data file"},
    {"the side data through a hard link", true,
     [](const std::string& d) {
         fs::create_hard_link(d + "/side.dat", d + "/hard.frames");
         return std::string("hard.frames");
     },
     "is also the side-data file"},
    {"bitmap 3 by its own name", false, [](const std::string&) { return std::string("pic3.bmp"); },
     "is also the bitmap of frame 3"},
    {"bitmap 0 through ./", false, [](const std::string&) { return std::string("./pic0.bmp"); },
     "is also the bitmap of frame 0"},
    {"the last bitmap through a folder and ..", false,
     [](const std::string& d) {
         fs::create_directory(d + "/sub");
         return std::string("sub/../pic5.bmp");
     },
     "is also the bitmap of frame 5"},
    {"bitmap 4 through a symbolic link", true,
     [](const std::string& d) {
         fs::create_symlink("pic4.bmp", d + "/link.frames");
         return std::string("link.frames");
     },
     "is also the bitmap of frame 4"},
    {"bitmap 2 through a hard link", true,
     [](const std::string& d) {
         fs::create_hard_link(d + "/pic2.bmp", d + "/hard.frames");
         return std::string("hard.frames");
     },
     "is also the bitmap of frame 2"},
};

TEST_F(Safety, FrameFileThatIsAlsoAnInputIsRefusedBeforeAnythingIsWritten) {
    for (const auto& c : SAME_FILES) {
        SCOPED_TRACE(c.what);
        if (c.posix_only && !IS_POSIX)
            continue;  // links: see the skip below
        TempDir fresh;
        write_file(fresh / "side.dat", side_bytes);
        for (int k = 0; k <= LAST; ++k)
            write_bitmap(fresh.path(), "pic" + std::to_string(k) + ".bmp", patterned_bitmap(k));
        const std::string frame_file = c.frame_file(fresh.path());
        const Bytes side_before = read_file(fresh / "side.dat");

        RunResult run = run_framepack({frame_file, "side.dat", "pic", std::to_string(LAST)}, fresh.path());

        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "framepack: " + frame_file + ": " + c.message + "\n");
        EXPECT_EQ(read_file(fresh / "side.dat"), side_before);
        for (int k = 0; k <= LAST; ++k)
            EXPECT_EQ(read_file(fresh / ("pic" + std::to_string(k) + ".bmp")), patterned_bitmap(k)) << k;
    }
    SKIP_UNLESS_POSIX("symbolic and hard links for some rows; the others ran");
}

TEST_F(Safety, BitmapOutsideTheFramesConvertedMayBeTheFrameFile) {
    // pic6.bmp is not read when the last frame is 5, so writing it harms no input.
    RunResult run = run_framepack({bitmap(LAST + 1), side, prefix, std::to_string(LAST)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(bitmap(LAST + 1)), clean_frames);
}

TEST_F(Safety, NullDeviceStaysAllowedAsFrameFile) {
    SKIP_UNLESS_POSIX("/dev/null");
    RunResult run = run_framepack({"/dev/null", side, prefix, std::to_string(LAST)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, progress_text(LAST));
}

#ifdef _WIN32

TEST(SafetyPosix, LinksDescriptorsPipesLocksLimitsAndSignals) {
    GTEST_SKIP() << "skipped on Windows: needs symbolic links, descriptors, pipes, flock, "
                    "ulimit and POSIX signals";
}

#else

TEST_F(Safety, BitmapLinkedToTheFrameFileUnderAnotherNameIsReportedAsUnreadable) {
    // A link that only shows when the bitmap is opened: the frame file itself
    // has one name, and the bitmap points at it.  Early on the frame file's
    // records are still in framepack's buffer and the bitmap reads short;
    // later it reads whole, the frame file's own first bytes.
    struct {
        int linked_frame;
        int last;
    } cases[] = {{3, LAST}, {30, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked_frame);
        TempDir fresh;
        const Bytes side_bytes_here = side_data(static_cast<std::size_t>(c.last + 1) * SIDE_DATA_SIZE);
        write_file(fresh / "side.dat", side_bytes_here);
        for (int k = 0; k <= c.last; ++k)
            if (k != c.linked_frame)
                write_bitmap(fresh.path(), "pic" + std::to_string(k) + ".bmp", patterned_bitmap(k));
        const std::string linked = fresh / ("pic" + std::to_string(c.linked_frame) + ".bmp");
        fs::create_symlink(fresh / "out.frames", linked);

        RunResult run = run_framepack({fresh / "out.frames", fresh / "side.dat", fresh / "pic", std::to_string(c.last)});

        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: " + linked + ": is the frame file\n");
        Bytes expected = expected_patterned_frames(c.last, side_bytes_here);  // but the linked frame
        std::copy_n(expected.begin() + (c.linked_frame - 1) * RECORD_SIZE, PICTURE_BLOCK_SIZE,
                    expected.begin() + c.linked_frame * RECORD_SIZE);  // repeats the picture before it
        EXPECT_EQ(read_file(fresh / "out.frames"), expected);
    }
}

struct ShellCase {
    const char* what;
    const char* script;  // $F framepack, $1 frame file, $2 side data, $3 prefix, $4 last frame
    int status;
    const char* err;  // "" or the message after "framepack: NAME: ", NAME being $1
    bool frame_file_exact;  // the frame file ends up as a clean run writes it
};

const ShellCase SHELL_CASES[] = {
    {"frame file redirected as standard output", "exec \"$F\" \"$1\" \"$2\" \"$3\" \"$4\" >\"$1\"", 1,
     "is standard output, where the progress text goes", false},
    {"/dev/stdout into a file", "exec \"$F\" /dev/stdout \"$2\" \"$3\" \"$4\" >\"$1\"", 1,
     "is standard output, where the progress text goes", false},
    {"/dev/stdout into a pipe", "\"$F\" /dev/stdout \"$2\" \"$3\" \"$4\" | cat >\"$1\"; exit ${PIPESTATUS[0]}", 1,
     "is standard output, where the progress text goes", false},
    {"standard input and output closed", "exec \"$F\" \"$1\" \"$2\" \"$3\" \"$4\" <&- >&-", 0, "", true},
    {"all three standard streams closed", "exec \"$F\" \"$1\" \"$2\" \"$3\" \"$4\" <&- >&- 2>&-", 0, "", true},
    {"a file size limit with SIGXFSZ as the system leaves it",
     "ulimit -f 20 && exec \"$F\" \"$1\" \"$2\" \"$3\" \"$4\" >/dev/null", 1, "cannot write: File too large", false},
};

TEST_F(Safety, ShellRedirectionsAndLimits) {
    for (const auto& c : SHELL_CASES) {
        SCOPED_TRACE(c.what);
        fs::remove(frames);
        const std::string script = std::string("F=\"$0\"; ") + c.script;
        RunResult run = run_program("/bin/bash", {"-c", script, FRAMEPACK_PATH, frames, side, prefix,
                                                  std::to_string(LAST)});
        const std::string name = std::string(c.script).find("/dev/stdout") != std::string::npos
                                     ? "/dev/stdout" : frames;
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, *c.err ? "framepack: " + name + ": " + c.err + "\n" : "");
        const Bytes written = read_file(frames);
        if (c.frame_file_exact) {
            EXPECT_EQ(written, clean_frames);
        } else {
            // Never progress text among records, and at most a clean prefix.
            EXPECT_LE(written.size(), clean_frames.size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(), clean_frames.begin()));
        }
    }
}

TEST_F(Safety, ClosedStandardErrorKeepsMessagesOutOfTheFrameFile) {
    fs::remove(bitmap(2));
    RunResult run = run_shell("exec \"$1\" \"$2\" \"$3\" \"$4\" 5 2>&-", {FRAMEPACK_PATH, frames, side, prefix});
    EXPECT_EQ(run.status, 1);
    Bytes expected = clean_frames;  // frame 2 repeats frame 1's picture
    std::copy_n(clean_frames.begin() + RECORD_SIZE, PICTURE_BLOCK_SIZE, expected.begin() + 2 * RECORD_SIZE);
    EXPECT_EQ(read_file(frames), expected);
}

TEST_F(Safety, OtherProgramsOpenNoFileOnAClosedStandardStream) {
    TempDir out;
    RunResult run = run_shell("exec \"$1\" \"$2\" 3 <&- >&- 2>&-", {FRAMEPACK_SAMPLE_PATH, out / "s"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fs::file_size(out / "s/frame3.bmp"), BITMAP_SIZE);
    EXPECT_EQ(fs::file_size(out / "s/side.dat"), 4 * SIDE_DATA_SIZE);
}

TEST_F(Safety, FrameFileLockedByAnotherConversionIsLeftAlone) {
    write_file(frames, Bytes(100, 0x77));
    int held = open(frames.c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    RunResult run = run_framepack({frames, side, prefix, std::to_string(LAST)});
    close(held);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "framepack: " + frames + ": in use by another conversion\n");
    EXPECT_EQ(read_file(frames), Bytes(100, 0x77));
    // Once the lock is gone, the same run goes through.
    EXPECT_EQ(run_framepack({frames, side, prefix, std::to_string(LAST)}).status, 0);
    EXPECT_EQ(read_file(frames), clean_frames);
}

TEST_F(Safety, TwoConversionsAtOnceNeverBothSucceedWithAMix) {
    // Side data through a FIFO holds the first run inside its conversion,
    // frame file locked, while the second one starts.
    const std::string fifo = dir / "side.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t first = fork();
    if (first == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execl(FRAMEPACK_PATH, FRAMEPACK_PATH, frames.c_str(), fifo.c_str(), prefix.c_str(), "5", nullptr);
        _exit(127);
    }
    int writer = open(fifo.c_str(), O_WRONLY);  // returns once the first run has opened it
    ASSERT_GE(writer, 0);
    // The first run locks the frame file before it reads any side data, and
    // that read waits for the test.  The lock is looked for in the kernel's
    // list (/proc/locks), since taking it, even to try, could keep the first
    // run out.
    bool held = false;
    const std::string owner = " " + std::to_string(first) + " ";
    for (int tries = 0; tries < 2000 && !held; ++tries) {
        std::ifstream locks("/proc/locks");
        for (std::string line; !held && std::getline(locks, line);)
            held = line.find("FLOCK") != std::string::npos && line.find(owner) != std::string::npos;
        if (!held)
            usleep(1000);
    }
    ASSERT_TRUE(held);

    RunResult second = run_framepack({frames, side, prefix, std::to_string(LAST)});

    ASSERT_EQ(write(writer, side_bytes.data(), side_bytes.size()), static_cast<ssize_t>(side_bytes.size()));
    close(writer);
    int wait_status = 0;
    waitpid(first, &wait_status, 0);
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "framepack: " + frames + ": in use by another conversion\n");
    EXPECT_EQ(read_file(frames), clean_frames);
}

// A run whose frame file is a FIFO that the test reads: it waits inside its
// conversion whenever the test stops reading, so a signal lands mid-run.
struct PipedRun {
    pid_t pid = -1;
    int frame_reader = -1;
    int err_fd = -1;
};

PipedRun start_piped_run(const std::string& fifo, const std::vector<std::string>& rest,
                         bool ignore_interrupt) {
    PipedRun run;
    char err_name[] = "/tmp/framepack-err-XXXXXX";
    run.err_fd = mkstemp(err_name);
    unlink(err_name);
    run.pid = fork();
    if (run.pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(run.err_fd, 2);
        if (ignore_interrupt)
            signal(SIGINT, SIG_IGN);  // as nohup and background jobs of scripts do
        std::vector<char*> argv = {const_cast<char*>(FRAMEPACK_PATH), const_cast<char*>(fifo.c_str())};
        for (const auto& a : rest)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(FRAMEPACK_PATH, argv.data());
        _exit(127);
    }
    run.frame_reader = open(fifo.c_str(), O_RDONLY);
    return run;
}

// The run's wait status; a run that has not ended within ten seconds is
// killed, and reported as such, so that a test never hangs.
int wait_for_end(pid_t pid) {
    int wait_status = 0;
    for (int tries = 0; tries < 10000; ++tries) {
        if (waitpid(pid, &wait_status, WNOHANG) == pid)
            return wait_status;
        usleep(1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &wait_status, 0);
    ADD_FAILURE() << "the run did not end; killed";
    return wait_status;
}

Bytes read_exactly(int fd, std::size_t size) {
    Bytes bytes(size);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, bytes.data() + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

Bytes read_to_end(int fd) {
    Bytes bytes;
    std::uint8_t chunk[1 << 16];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

class Interrupt : public ::testing::Test, protected ConversionFiles {
protected:
    // Enough frames that the records overflow the pipe and the stream buffer.
    static constexpr int last = 99;
    std::string fifo = dir / "frames.fifo";
    Bytes side_bytes = side_data((last + 1) * SIDE_DATA_SIZE);

    void SetUp() override {
        write_file(side, side_bytes);
        for (int k = 0; k <= last; ++k)
            write_bitmap(dir.path(), "pic" + std::to_string(k) + ".bmp", patterned_bitmap(k));
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
};

TEST_F(Interrupt, SignalEndsTheRunOnARecordBoundaryAndSaysWhatTheFileHolds) {
    const Bytes clean = expected_patterned_frames(last, side_bytes);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        PipedRun run = start_piped_run(fifo, {side, prefix, std::to_string(last)}, false);
        Bytes got = read_exactly(run.frame_reader, 5 * RECORD_SIZE);  // the run is under way
        kill(run.pid, signal_number);
        Bytes rest = read_to_end(run.frame_reader);
        got.insert(got.end(), rest.begin(), rest.end());
        int wait_status = 0;
        waitpid(run.pid, &wait_status, 0);
        close(run.frame_reader);

        ASSERT_TRUE(WIFSIGNALED(wait_status));
        EXPECT_EQ(WTERMSIG(wait_status), signal_number);
        ASSERT_EQ(got.size() % RECORD_SIZE, 0u) << "the file must hold whole records only";
        const std::size_t held = got.size() / RECORD_SIZE;
        ASSERT_GE(held, 5u);
        ASSERT_LT(held, static_cast<std::size_t>(last + 1)) << "the signal came too late to test";
        EXPECT_TRUE(std::equal(got.begin(), got.end(), clean.begin()));
        EXPECT_EQ(slurp_descriptor(run.err_fd), "framepack: " + fifo + ": interrupted: holds frames 0 to " +
                                            std::to_string(held - 1) + " of 0 to " +
                                            std::to_string(last) + "\n");
        close(run.err_fd);
    }
}

TEST_F(Interrupt, SecondSignalEndsTheRunAtOnce) {
    PipedRun run = start_piped_run(fifo, {side, prefix, std::to_string(last)}, false);
    read_exactly(run.frame_reader, RECORD_SIZE);
    // The pipe is full and nobody reads: the run cannot reach its next frame.
    kill(run.pid, SIGTERM);
    usleep(20000);
    kill(run.pid, SIGTERM);
    int wait_status = wait_for_end(run.pid);
    close(run.frame_reader);
    EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM);
    EXPECT_EQ(slurp_descriptor(run.err_fd), "");
    close(run.err_fd);
}

TEST_F(Interrupt, SignalIgnoredAtStartStaysIgnored) {
    PipedRun run = start_piped_run(fifo, {side, prefix, std::to_string(last)}, true);
    Bytes got = read_exactly(run.frame_reader, 5 * RECORD_SIZE);
    kill(run.pid, SIGINT);
    Bytes rest = read_to_end(run.frame_reader);
    got.insert(got.end(), rest.begin(), rest.end());
    int wait_status = 0;
    waitpid(run.pid, &wait_status, 0);
    close(run.frame_reader);
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
    EXPECT_EQ(got, expected_patterned_frames(last, side_bytes));
    EXPECT_EQ(slurp_descriptor(run.err_fd), "");
    close(run.err_fd);
}

struct ControlName {
    const char* folder;  // the bitmaps' folder, made inside the test folder
    const char* shown;
};

const ControlName CONTROL_NAMES[] = {
    {"two\nlines", "two\\nlines"},
    {"tab\there", "tab\\there"},
    {"esc\033[31mred", "esc\\033[31mred"},
    {"del\x7f", "del\\177"},
    {"cr\rback", "cr\\rback"},
    {"back\\slash", "back\\slash"},  // no control byte: shown as given
};

TEST_F(Safety, NamesWithControlBytesAreShownEscapedOnOneLine) {
    for (const auto& c : CONTROL_NAMES) {
        SCOPED_TRACE(c.shown);
        RunResult run = run_framepack({frames, side, dir / (std::string(c.folder) + "/p"), "0"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: " + dir / c.shown + "/p0.bmp: cannot open: No such file or directory\n");
    }
}

struct SharedLog {
    const char* what;
    const char* script;  // $1 framepack, $2 frame file, $3 side, $4 prefix, $5 log
};

const SharedLog SHARED_LOGS[] = {
    {"one file", "exec \"$1\" \"$2\" \"$3\" \"$4\" 4 >\"$5\" 2>&1"},
    {"one pipe", "\"$1\" \"$2\" \"$3\" \"$4\" 4 2>&1 | cat >\"$5\"; exit ${PIPESTATUS[0]}"},
};

TEST_F(Safety, OneLogForBothStreamsKeepsMessagesOnLinesOfTheirOwn) {
    const std::string log = dir / "log";
    for (const auto& c : SHARED_LOGS) {
        SCOPED_TRACE(c.what);
        RunResult clean = run_program("/bin/bash", {"-c", c.script, "bash", FRAMEPACK_PATH, frames, side, prefix, log});
        EXPECT_EQ(clean.status, 0);
        const Bytes clean_log = read_file(log);
        EXPECT_EQ(std::string(clean_log.begin(), clean_log.end()), progress_text(4));

        fs::rename(bitmap(2), dir / "away.bmp");
        RunResult run = run_program("/bin/bash", {"-c", c.script, "bash", FRAMEPACK_PATH, frames, side, prefix, log});
        fs::rename(dir / "away.bmp", bitmap(2));
        EXPECT_EQ(run.status, 1);
        const Bytes shown = read_file(log);
        EXPECT_EQ(std::string(shown.begin(), shown.end()),
                  progress_text(2) + "\nframepack: " + bitmap(2) + ": cannot open: No such file or directory\n" +
                      "\nFrame: 3\nFrame: 4");
    }
}

#endif  // _WIN32

}  // namespace
