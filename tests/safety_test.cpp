// Show that a run never destroys the files it was given and never reports a
// wrong frame file as good: a frame file that is also an input or standard
// output is refused before anything is cut, a locked one is left alone, and
// closed descriptors, a file size limit, signals, names with control bytes
// and one log for both streams all end in an exact file or a reported failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "platform/files.h"
#include "platform/name_lock.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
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
        write_patterned_bitmaps(LAST + 1);  // one bitmap past the last frame, too
    }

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
    // Makes the frame file name (relative to the run's folder) from the folder.
    std::string (*frame_file)(const std::string& dir);
    const char* message;
};

const SameFile SAME_NAMES[] = {
    {"the side data by its own name", [](const std::string&) { return std::string("side.dat"); },
     "is also the side-data file"},
    {"the side data through ./ and ..",
     [](const std::string& d) { return "./../" + fs::path(d).filename().string() + "/./side.dat"; },
     "is also the side-data file"},
    {"bitmap 3 by its own name", [](const std::string&) { return std::string("pic3.bmp"); },
     "is also the bitmap of frame 3"},
    {"bitmap 0 through ./", [](const std::string&) { return std::string("./pic0.bmp"); },
     "is also the bitmap of frame 0"},
    {"the last bitmap through a folder and ..",
     [](const std::string& d) {
         fs::create_directory(d + "/sub");
         return std::string("sub/../pic5.bmp");
     },
     "is also the bitmap of frame 5"},
};

const SameFile SAME_FILES_THROUGH_LINKS[] = {
    {"the side data through a symbolic link",
     [](const std::string& d) {
         fs::create_symlink("side.dat", d + "/link.frames");
         return std::string("link.frames");
     },
     "is also the side-data file"},
    {"the side data through a hard link",
     [](const std::string& d) {
         fs::create_hard_link(d + "/side.dat", d + "/hard.frames");
         return std::string("hard.frames");
     },
     "is also the side-data file"},
    {"bitmap 4 through a symbolic link",
     [](const std::string& d) {
         fs::create_symlink("pic4.bmp", d + "/link.frames");
         return std::string("link.frames");
     },
     "is also the bitmap of frame 4"},
    {"bitmap 2 through a hard link",
     [](const std::string& d) {
         fs::create_hard_link(d + "/pic2.bmp", d + "/hard.frames");
         return std::string("hard.frames");
     },
     "is also the bitmap of frame 2"},
};

// Each case in a fresh folder, as the links it makes would spoil the next.
void expect_refused_before_anything_is_written(const SameFile& c, const Bytes& side_bytes) {
    SCOPED_TRACE(c.what);
    ConversionFiles fresh;
    write_file(fresh.side, side_bytes);
    fresh.write_patterned_bitmaps(LAST);
    const std::string frame_file = c.frame_file(fresh.dir.path());

    RunResult run = run_framepack({frame_file, "side.dat", "pic", std::to_string(LAST)}, in_folder(fresh.dir.path()));

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "framepack: " + frame_file + ": " + c.message + "\n");
    EXPECT_EQ(read_file(fresh.side), side_bytes);
    for (int k = 0; k <= LAST; ++k)
        EXPECT_EQ(read_file(fresh.bitmap(k)), patterned_bitmap(k)) << k;
}

TEST_F(Safety, FrameFileThatIsAlsoAnInputIsRefusedBeforeAnythingIsWritten) {
    for (const auto& c : SAME_NAMES)
        expect_refused_before_anything_is_written(c, side_bytes);
}

TEST_F(Safety, FrameFileThatIsAnInputThroughALinkIsRefusedBeforeAnythingIsWritten) {
    SKIP_UNLESS_POSIX("symbolic and hard links");
    for (const auto& c : SAME_FILES_THROUGH_LINKS)
        expect_refused_before_anything_is_written(c, side_bytes);
}

TEST_F(Safety, FileNamedLikeABitmapTheRunDoesNotReadMayBeTheFrameFile) {
    // pic6.bmp is not read when the last frame is 5, nor pic03.bmp, as frame
    // 3 is read from pic3.bmp: writing them harms no input.
    for (const std::string& name : {bitmap(LAST + 1), prefix + "03.bmp", prefix + "-1.bmp", prefix + "3x.bmp"}) {
        SCOPED_TRACE(name);
        RunResult run = run_framepack({name, side, prefix, std::to_string(LAST)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(name), clean_frames);
    }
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

TEST_F(Safety, BitmapLinkedToTheFrameFileUnderAnotherNameIsRefusedAtTheStart) {
    // The frame file has one name, and a bitmap of the run points at it: no
    // comparison of names sees it, its identity does, before anything is
    // written.
    for (int linked_frame : {0, 3, 30}) {
        SCOPED_TRACE(linked_frame);
        ConversionFiles fresh;
        fresh.write_patterned_conversion(31);
        const Bytes old(2 * RECORD_SIZE, 0x5A);
        write_file(fresh.frames, old);
        const std::string linked = fresh.bitmap(linked_frame);
        fs::remove(linked);
        fs::create_symlink(fresh.frames, linked);

        RunResult run = run_framepack({fresh.frames, fresh.side, fresh.prefix, "31"});

        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: " + fresh.frames + ": is also the bitmap of frame " +
                               std::to_string(linked_frame) + "\n");
        EXPECT_EQ(read_file(fresh.frames), old);
    }
}

TEST_F(Safety, BitmapLinkedToTheFrameFileDuringTheRunIsRefusedWhenRead) {
    // Bitmap 20 is a FIFO, so the run waits there, after its first 16
    // records (a whole buffer, 57,344 bytes) have reached the frame file;
    // then bitmap 25 becomes a link to the frame file.  Its whole 12,214
    // bytes are the frame file's first ones, which the writer must know.
    ConversionFiles fresh;
    fresh.write_patterned_conversion(30);
    fs::remove(fresh.bitmap(20));
    ASSERT_EQ(mkfifo(fresh.bitmap(20).c_str(), 0600), 0);
    RunningProgram run = start_program(FRAMEPACK_PATH, {fresh.frames, fresh.side, fresh.prefix, "30"});
    for (int waited = 0; waited < 200 && (!file_exists(fresh.frames) || read_file(fresh.frames).size() < 16 * RECORD_SIZE);
         ++waited)
        usleep(25 * 1000);
    ASSERT_GE(read_file(fresh.frames).size(), 16 * RECORD_SIZE);
    fs::remove(fresh.bitmap(25));
    fs::create_symlink(fresh.frames, fresh.bitmap(25));
    write_file(fresh.bitmap(20), patterned_bitmap(20));  // the run's read of the FIFO
    RunResult result = finish_program(run, 30);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "framepack: " + fresh.bitmap(25) + ": is the frame file\n") << result.err;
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

TEST_F(Safety, BitmapThroughABindMountIsRefusedAsTheFrameFile) {
    // The same folder mounted at a second place: the names differ, the
    // canonical paths differ, there is one link; only the identity tells.
    const std::string second = dir / "second";
    fs::create_directory(second);
    write_patterned_conversion(1);
    const Bytes bitmap_before = read_file(bitmap(0));
    RunResult can_mount = run_shell("exec unshare -m sh -c 'mount --bind \"$0\" \"$1\"' \"$1\" \"$2\"", {dir.path(), second});
    if (can_mount.status != 0)
        GTEST_SKIP() << "needs a mount namespace: " << can_mount.err;
    RunResult run = run_shell("exec unshare -m sh -c 'mount --bind \"$0\" \"$1\" && exec \"$2\" \"$3\" \"$4\" \"$5\" 1' "
                              "\"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$6\"",
                              {dir.path(), second, FRAMEPACK_PATH, second + "/pic0.bmp", side, prefix});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack: " + second + "/pic0.bmp: is also the bitmap of frame 0\n");
    EXPECT_EQ(read_file(bitmap(0)), bitmap_before);
}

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
    // Bitmap 2 is missing, so there is a message to write.  With the side
    // data there, it takes the closed descriptor; without it, the frame file
    // would, and the message would land among the records.
    fs::remove(bitmap(2));
    Bytes expected = clean_frames;  // frame 2 repeats frame 1's picture
    std::copy_n(clean_frames.begin() + RECORD_SIZE, PICTURE_BLOCK_SIZE, expected.begin() + 2 * RECORD_SIZE);
    Bytes without_side = expected;
    for (int k = 0; k <= LAST; ++k)
        std::fill_n(without_side.begin() + k * RECORD_SIZE + SIDE_DATA_OFFSET, SIDE_DATA_SIZE, 0);
    const struct {
        const char* what;
        std::string side_file;
        const Bytes& frame_file;
    } cases[] = {{"side data there", side, expected}, {"side data missing", dir / "none.dat", without_side}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult run = run_shell("exec \"$1\" \"$2\" \"$3\" \"$4\" 5 2>&-", {FRAMEPACK_PATH, frames, c.side_file, prefix});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(read_file(frames), c.frame_file);
    }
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

// The lock file's name is known to anyone who can write the folder: what
// is planted there is never followed, never waited on, and the run says
// so.  Nothing is made where a link points.
TEST_F(Safety, LockFileNamePlantedByAnotherIsRefused) {
    const std::string lock = lock_file_name(frames);
    const std::string elsewhere = dir / "made-by-the-run";
    const struct {
        const char* what;
        std::function<void()> plant;
        bool root_only;
    } cases[] = {
        {"a link to a name that is free", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), lock.c_str()), 0); }, false},
        {"a link to a file", [&] { write_file(elsewhere, Bytes(3, 1)); ASSERT_EQ(symlink(elsewhere.c_str(), lock.c_str()), 0); }, false},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); }, false},
        {"another user's file", [&] { write_file(lock, {}); ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root_only && geteuid() != 0)
            continue;  // only root can give a file away
        fs::remove(lock);
        fs::remove(elsewhere);
        c.plant();
        const bool target_was_there = fs::exists(elsewhere);
        RunningProgram started = start_program(FRAMEPACK_PATH, {frames, side, prefix, std::to_string(LAST)});
        RunResult run = finish_program(started, 20);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: " + frames + ": cannot lock: " + lock +
                               " is a link, a FIFO, a device or another user's file; remove it, or choose another folder\n");
        EXPECT_FALSE(fs::exists(frames));
        EXPECT_EQ(fs::exists(elsewhere), target_was_there) << "the run followed the link";
        if (target_was_there) {
            EXPECT_EQ(read_file(elsewhere), Bytes(3, 1));
        }
    }
    fs::remove(lock);
    EXPECT_EQ(run_framepack({frames, side, prefix, std::to_string(LAST)}).status, 0);
}

// A run killed outright (SIGKILL: no cleanup runs) leaves its temporary
// file and its lock file; the next run into the folder removes the
// temporary file once it has stood unchanged a minute, and never a file a
// live run holds.  The lock file, which holds no lock, is the next run's
// on that name.
TEST_F(Safety, FilesOfAKilledRunAreSweptByTheNext) {
    // framepack-video copying a piped video whose writer stalls: its frame
    // file's temporary file and lock file are there, and the copy, which
    // has no name in the folder.
    const std::string fifo = dir / "video.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunningProgram writer =
        start_program("/bin/sh", {"-c", "exec > \"$0\"; head -c 100000 /dev/zero; exec sleep 30", fifo});
    RunningProgram held = start_program(FRAMEPACK_VIDEO_PATH, {"--quiet", fifo, frames});
    const auto left = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".fp", 0) == 0)
                names.push_back(name);
        }
        return names;
    };
    for (int i = 0; i < 500 && left().size() < 2; ++i)
        usleep(10000);
    ASSERT_EQ(left().size(), 2u) << "the run made no temporary file and lock file";
#ifdef __linux__
    // The copy is open in the run, its name already gone.
    bool copy_open = false;
    for (int i = 0; i < 500 && !copy_open; ++i) {
        std::error_code error;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(held.pid) + "/fd", error)) {
            const std::string target = fs::read_symlink(fd.path(), error).string();
            copy_open = copy_open || (target.find(".tmp (deleted)") != std::string::npos);
        }
        if (!copy_open)
            usleep(10000);
    }
    ASSERT_TRUE(copy_open) << "no copy of the piped video is being made";
#endif
    // Another run into the folder: it fails at once (its video is no
    // video), after it made its own temporary file, and so swept.
    write_file(dir / "not-a-video", Bytes(10, 'x'));
    const auto sweeping_run = [&] {
        RunResult run = run_program(FRAMEPACK_VIDEO_PATH, {"--quiet", dir / "not-a-video", dir / "other.frames"});
        EXPECT_EQ(run.status, 1);
    };
    struct utimbuf old_times = {time(nullptr) - 120, time(nullptr) - 120};
    for (const std::string& name : left())
        ASSERT_EQ(utime((dir / name).c_str(), &old_times), 0);
    sweeping_run();
    EXPECT_EQ(left().size(), 2u) << "a live run's files were swept";
    kill(held.pid, SIGKILL);
    finish_program(held, 20);
    kill(writer.pid, SIGKILL);
    finish_program(writer, 20);
    ASSERT_EQ(left().size(), 2u) << "the copy of the piped video was left";
    // Just changed: the temporary file may be a run's between its making
    // and its lock; once it has stood a minute it is swept.
    for (const std::string& name : left())
        ASSERT_EQ(utime((dir / name).c_str(), nullptr), 0);
    sweeping_run();
    EXPECT_EQ(left().size(), 2u) << "a temporary file changed a moment ago was swept";
    for (const std::string& name : left())
        ASSERT_EQ(utime((dir / name).c_str(), &old_times), 0);
    sweeping_run();
    ASSERT_EQ(left().size(), 1u) << "the killed run's temporary file stays";
    EXPECT_EQ(fs::path(left().front()).extension(), ".lock");
    EXPECT_FALSE(fs::exists(frames));
    // The next run on that name takes the lock file over, and removes it.
    ASSERT_EQ(run_program(FRAMEPACK_VIDEO_PATH, {"--quiet", dir / "not-a-video", frames}).status, 1);
    EXPECT_TRUE(left().empty());
}

TEST_F(Safety, TwoConversionsAtOnceNeverBothSucceedWithAMix) {
    // Side data through a FIFO holds the first run inside its conversion,
    // frame file locked, while the second one starts.
    const std::string fifo = dir / "side.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunningProgram first = start_program(FRAMEPACK_PATH, {frames, fifo, prefix, std::to_string(LAST)});
    int writer = open(fifo.c_str(), O_WRONLY);  // returns once the first run has opened it
    ASSERT_GE(writer, 0);
    // The first run locks the frame file before it reads any side data, and
    // that read waits for the test.  The lock is looked for in the kernel's
    // list (/proc/locks), since taking it, even to try, could keep the first
    // run out.
    bool held = false;
    const std::string owner = " " + std::to_string(first.pid) + " ";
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
    EXPECT_EQ(finish_program(first).status, 0);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "framepack: " + frames + ": in use by another conversion\n");
    EXPECT_EQ(read_file(frames), clean_frames);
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
