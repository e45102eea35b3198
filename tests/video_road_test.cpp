// Show that one frame file is made by one run at a time: a second run onto
// a frame file that another is making, new or not, is refused at once; a
// run never renames its records over a file another program made
// meanwhile; a replaced file keeps its permission bits.  And that the
// status line fits the terminal as it narrows, is brought up to date
// before a message, and that --quiet silences notes.  ffmpeg and ffprobe
// are stand-ins, first on the PATH.
#include <gtest/gtest.h>

#include "e2e_helpers.h"
#include "platform/terminal.h"

#ifdef _WIN32

TEST(VideoRoad, Posix) { GTEST_SKIP() << "skipped on Windows: needs shell stand-ins for ffmpeg, signals and terminals"; }

#else

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

class VideoRoad : public ::testing::Test {
protected:
    TempDir dir;
    TempDir tools;
    std::string clip = dir / "clip.mkv";
    std::string frames = dir / "out.frames";
    std::string go = dir / "go";  // the stand-in's second half waits for it

    void SetUp() override { write_file(clip, Bytes(100, 1)); }

    // Stand-ins: a video of `total` frames, of which ffmpeg sends `first`,
    // then waits for the file `go` (ten seconds at most), then the rest.
    std::string stand_ins(int first, int total) {
        return write_stand_ins(tools, "echo codec_type=video\necho duration=" + std::to_string(total / 25.0),
                               black_pgm_frames(first) + "\nn=0; while [ ! -e '" + go + "' ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done\n" +
                                   black_pgm_frames(total - first));
    }

    RunningProgram start_video(const std::string& bin, const std::vector<std::string>& args, const RunOptions& options = {}) {
        std::vector<std::string> all = {"-c", "PATH=\"$0:$PATH\" exec \"$@\"", bin, FRAMEPACK_VIDEO_PATH};
        all.insert(all.end(), args.begin(), args.end());
        return start_program("/bin/sh", all, options);
    }

    RunResult run_video_with(const std::string& bin, const std::vector<std::string>& args, const RunOptions& options = {}) {
        RunningProgram run = start_video(bin, args, options);
        return finish_program(run, 30);
    }

    // Until the run has made its temporary file (five seconds at most).
    void wait_for_temporary_file() {
        for (int waited = 0; waited < 100 && temporary_files(dir.path()) == 0; ++waited)
            usleep(50 * 1000);
        usleep(300 * 1000);
    }
};

TEST_F(VideoRoad, SecondRunOntoAFrameFileBeingMadeIsRefused) {
    const std::string bin = stand_ins(3, 6);
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "the frame file existed" : "a new frame file");
        fs::remove(go);
        fs::remove(frames);
        const Bytes old(4 * RECORD_SIZE, 0x33);
        if (existed)
            write_file(frames, old);
        RunningProgram first = start_video(bin, {"--no-sound", clip, frames});
        wait_for_temporary_file();
        // framepack-video and framepack alike, refused at once.
        RunResult second = run_video_with(bin, {"--no-sound", clip, frames});
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err, "framepack-video: " + frames + ": in use by another conversion\n");
        RunResult in_place = run_framepack({frames, dir / "no-side.dat", dir / "pic", "0"});
        EXPECT_EQ(in_place.status, 1);
        EXPECT_NE(in_place.err.find(frames + ": in use by another conversion\n"), std::string::npos) << in_place.err;
        // The same name spelled from its folder: the same lock file.
        RunResult spelled = run_video_with(bin, {"--no-sound", clip, "./out.frames"}, in_folder(dir.path()));
        EXPECT_EQ(spelled.status, 1);
        EXPECT_EQ(spelled.err, "framepack-video: ./out.frames: in use by another conversion\n");
        if (existed) {
            // Another name of the old file itself: the file is locked too.
            const std::string link = dir / "link.frames";
            fs::create_hard_link(frames, link);
            RunResult linked = run_video_with(bin, {"--no-sound", clip, link});
            EXPECT_EQ(linked.status, 1);
            EXPECT_EQ(linked.err, "framepack-video: " + link + ": in use by another conversion\n");
            fs::remove(link);
        }
        EXPECT_TRUE(existed ? read_file(frames) == old : !file_exists(frames));
        write_file(go, Bytes());
        RunResult done = finish_program(first, 30);
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(read_file(frames).size(), 6 * RECORD_SIZE);
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

TEST_F(VideoRoad, RunNeverRenamesOverAFileMadeMeanwhile) {
    const std::string bin = stand_ins(3, 6);
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "the frame file existed" : "a new frame file");
        fs::remove(go);
        fs::remove(frames);
        if (existed)
            write_file(frames, Bytes(2 * RECORD_SIZE, 0x44));
        RunningProgram run = start_video(bin, {"--no-sound", clip, frames});
        wait_for_temporary_file();
        // Another program puts its own file there, and the run goes on to its end.
        const Bytes later(RECORD_SIZE, 0x77);
        const std::string elsewhere = dir / "later";
        write_file(elsewhere, later);
        fs::rename(elsewhere, frames);
        write_file(go, Bytes());
        RunResult result = finish_program(run, 30);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "framepack-video: " + frames +
                                  ": was made or replaced by another program during the run; left as it is, and this "
                                  "run's frames discarded\n");
        EXPECT_TRUE(read_file(frames) == later);
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

TEST_F(VideoRoad, ReplacedFrameFileKeepsItsPermissions) {
    const std::string bin = stand_ins(2, 2);
    write_file(go, Bytes());
    for (const mode_t mode : {0640, 0600, 0664, 04755, 02750, 01644}) {  // set-id and sticky bits too
        SCOPED_TRACE(mode);
        write_file(frames, Bytes(RECORD_SIZE, 0x10));
        ASSERT_EQ(chmod(frames.c_str(), mode), 0);
        RunResult run = run_video_with(bin, {"--no-sound", clip, frames});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(frames).size(), 2 * RECORD_SIZE);
        struct stat status {};
        ASSERT_EQ(stat(frames.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
    }
}

TEST_F(VideoRoad, SignalDuringABlockedWriteKeepsTheBufferedRecords) {
    // A FIFO as the frame file, whose reader waits before it reads: the
    // second buffer of records waits in its write when the signal comes,
    // and is written whole all the same, with every record after it.
    const std::string bin = stand_ins(60, 120);
    const std::string fifo = dir / "out.fifo", got = dir / "got";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunningProgram reader = start_program("/bin/sh", {"-c", "exec 3< \"$0\"; sleep 1.5; exec cat <&3 > \"$1\"", fifo, got});
    RunningProgram run = start_video(bin, {"--no-sound", clip, fifo});
    usleep(800 * 1000);
    kill(run.pid, SIGINT);
    RunResult result = finish_program(run, 10);
    finish_program(reader, 10);
    EXPECT_EQ(result.status, 128 + SIGINT) << result.err;
    std::smatch held;
    ASSERT_TRUE(std::regex_search(result.err, held, std::regex("interrupted: holds frames 0 to ([0-9]+)\n$"))) << result.err;
    const std::size_t records = std::stoul(held[1]) + 1;
    EXPECT_GE(records, 32u) << "the blocked write was given up";
    EXPECT_EQ(read_file(got).size(), records * RECORD_SIZE);
    write_file(go, Bytes());
}

// An interrupt never replaces a frame file that was there: it is left as
// it was, and the run says how many frames it made and threw away; onto a
// new name the whole records made are kept.  (Interrupted after the first
// 40 records, while ffmpeg waits.)
TEST_F(VideoRoad, InterruptLeavesAnOlderFrameFileAsItWas) {
    const Bytes older(3 * RECORD_SIZE, 0x21);
    const struct {
        const char* what;
        int made;  // records before the wait
        bool was_there;
        std::string said;
        std::size_t records;  // the frame file's after it; 3: the older one
    } cases[] = {
        {"over an older frame file", 40, true, "the file is as it was; frames 0 to 39 of 0 to 79 made and thrown away", 3},
        {"onto a new name", 40, false, "holds frames 0 to 39 of 0 to 79", 40},
        {"before the first record, over an older frame file", 0, true, "no frame of 0 to 79 made; the file is as it was", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bin = stand_ins(c.made, 80);
        std::filesystem::remove(frames);
        if (c.was_there)
            write_file(frames, older);
        std::filesystem::remove(go);
        RunningProgram run = start_video(bin, {"--no-sound", "--last", "79", clip, frames});
        wait_for_temporary_file();
        usleep(500 * 1000);  // the frames before the wait are records by then
        kill(run.pid, SIGINT);
        RunResult result = finish_program(run, 20);
        EXPECT_EQ(result.status, 128 + SIGINT) << result.err;
        EXPECT_EQ(result.err, "framepack-video: " + frames + ": interrupted: " + c.said + "\n");
        if (c.was_there && c.records == 3) {
            EXPECT_EQ(read_file(frames), older);
        } else {
            EXPECT_EQ(read_file(frames).size(), c.records * RECORD_SIZE);
        }
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

// A FIFO as the frame file waits for its reader: a signal then ends the
// wait and is said as an interrupt, with nothing else.
TEST_F(VideoRoad, SignalWhileAFifoFrameFileWaitsForItsReaderIsAnInterrupt) {
    const std::string bin = stand_ins(3, 6);
    const std::string fifo = dir / "out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunningProgram run = start_video(bin, {"--no-sound", clip, fifo});
    usleep(400 * 1000);
    kill(run.pid, SIGTERM);
    RunResult result = finish_program(run, 10);
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_EQ(result.err, "framepack-video: " + fifo + ": interrupted: holds no frame\n");
}

TEST_F(VideoRoad, SegmentsEndAtOnceOnLastOrAnInterrupt) {
    // A 30-second video whose frame times ffprobe tells; each segment's
    // ffmpeg sends its frames and closes its output, then stays (a decoder
    // slow to end).
    const ProcessMark mark;
    const std::string sleeper = "sleep 59";
    const std::string ffprobe =
        "case \"$*\" in *packet=pts_time*) exec awk 'BEGIN { for (i = 0; i < 750; ++i) print i / 25 }';; esac\n"
        "printf 'codec_type=video\\nr_frame_rate=25/1\\nstart_time=0\\n[FORMAT]\\nduration=30\\nstart_time=0\\nformat_name=matroska,webm\\n'";
    const std::string log = dir / "segments.log";
    const std::string bin =
        write_stand_ins(tools, ffprobe, "echo started >> '" + log + "'\n" + black_pgm_frames(400) + "\nexec >&-; exec " + sleeper);
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "an interrupt" : "--last");
        fs::remove(frames);
        const auto begun = std::chrono::steady_clock::now();
        fs::remove(log);
        // LAST is the first segment's last frame: the run is done while the
        // segments wait for that segment's process to end.
        RunningProgram run = start_video(bin, {"--jobs", "2", "--no-sound", "--dither", "none", "--last", interrupt ? "1000" : "399", clip, frames});
        if (interrupt) {
            // Once both segments have sent their frames and stay.
            EXPECT_TRUE(mark.wait_for(sleeper, 2)) << "the segments did not both start";
            kill(run.pid, SIGTERM);
        }
        RunResult result = finish_program(run, 90);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        EXPECT_EQ(result.status, interrupt ? 128 + SIGTERM : 0) << result.err;
        // A run that waited would last the segments' 59 s; a busy machine
        // may take several seconds to run the stand-ins.
        EXPECT_LT(seconds, 45) << "the run waited for its segments";
        const Bytes started = file_exists(log) ? read_file(log) : Bytes();
        EXPECT_GE(std::count(started.begin(), started.end(), '\n'), 2) << "no segments";
        EXPECT_EQ(mark.living(), std::vector<std::string>{}) << "a segment is still running";
    }
}

// The states a terminal was shown, between carriage returns, and the frame
// each one counts; the text after the last state (the summary or a message).
struct Drawn {
    std::vector<std::string> states;
    std::string after;
};
Drawn drawn_states(const std::string& terminal) {
    Drawn drawn;
    const std::size_t end = terminal.find('\n');
    const std::string line = terminal.substr(0, end);
    std::size_t start = line.find('\r');
    while (start != std::string::npos) {
        const std::size_t next = line.find('\r', start + 1);
        drawn.states.push_back(line.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
        start = next;
    }
    drawn.after = end == std::string::npos ? "" : terminal.substr(end + 1);
    return drawn;
}

long frame_of(const std::string& state) {
    std::smatch found;
    return std::regex_search(state, found, std::regex("^frame ([0-9]+)")) ? std::stol(found[1]) : -1;
}

TEST_F(VideoRoad, StatusLineFitsTheTerminalAsItNarrows) {
    const std::string bin = stand_ins(60, 500);
    for (const unsigned short columns : {40, 20}) {
        SCOPED_TRACE(columns);
        fs::remove(go);
        RunOptions on_terminal;
        on_terminal.err = Output::terminal;
        on_terminal.terminal_columns = 80;
        RunningProgram run = start_video(bin, {"--no-sound", clip, frames}, on_terminal);
        wait_for_temporary_file();
        struct winsize size {};
        size.ws_row = 24;
        size.ws_col = columns;
        ASSERT_EQ(ioctl(run.terminal_fd, TIOCSWINSZ, &size), 0);
        write_file(go, Bytes());
        RunResult result = finish_program(run, 30);
        ASSERT_EQ(result.status, 0) << result.terminal;
        // The states after the narrowing (beyond the first 60 frames): no
        // wider than the terminal, blanks included; none ever wrapped.
        const Drawn drawn = drawn_states(result.terminal);
        std::size_t after_narrowing = 0;
        for (const std::string& state : drawn.states) {
            if (frame_of(state) > 60) {
                ++after_narrowing;
                EXPECT_LT(state.size(), columns) << state;
            }
        }
        EXPECT_GT(after_narrowing, 0u) << result.terminal;
        // The summary whole, on lines that fit, broken after a comma or,
        // inside a piece too long for a line, at a space: never inside a
        // word (a word longer than a line, the long name, alone on its own).
        std::string summary = result.terminal.substr(result.terminal.rfind('\r') + 1);
        for (std::size_t from = 0, nl; (nl = summary.find('\n', from)) != std::string::npos; from = nl + 1) {
            const std::string line = summary.substr(from, nl - from);
            EXPECT_TRUE(line.size() < columns || line.find(' ') == std::string::npos) << result.terminal;
        }
        std::replace(summary.begin(), summary.end(), '\n', ' ');
        summary.erase(summary.find_last_not_of(' ') + 1);
        EXPECT_EQ(summary, frames + ": 500 frames, 0:20 at 25 fps, 1.8 MB") << result.terminal;
    }
}

TEST_F(VideoRoad, MessageFollowsTheLatestStatus) {
    // 100 frames at once, then a wait: the line drawn at the first frame is
    // brought up to date by the interrupt's message.
    const std::string bin = stand_ins(100, 500);
    RunOptions on_terminal;
    on_terminal.err = Output::terminal;
    RunningProgram run = start_video(bin, {"--no-sound", clip, frames}, on_terminal);
    wait_for_temporary_file();
    usleep(500 * 1000);
    kill(run.pid, SIGINT);
    RunResult result = finish_program(run, 10);
    EXPECT_EQ(result.status, 128 + SIGINT) << result.terminal;
    std::smatch held;
    ASSERT_TRUE(std::regex_search(result.terminal, held, std::regex("interrupted: holds frames 0 to ([0-9]+)"))) << result.terminal;
    const long records = std::stol(held[1]) + 1;
    EXPECT_GT(records, 1) << result.terminal;
    const Drawn drawn = drawn_states(result.terminal);
    ASSERT_FALSE(drawn.states.empty());
    EXPECT_EQ(frame_of(drawn.states.back()), records) << result.terminal;
    // The message on a line of its own.
    EXPECT_EQ(drawn.after.rfind("framepack-video: " + frames + ": interrupted", 0), 0u) << result.terminal;
}

// The screen a terminal shows for `output`: each line as the carriage
// returns and overwrites leave it.
std::vector<std::string> screen_of(const std::string& output) {
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    for (const char c : output) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            std::string& row = rows.back();
            if (row.size() <= column)
                row.resize(column + 1, ' ');
            row[column++] = c;
        }
    }
    return rows;
}

// Ctrl+C on the terminal: its echo (^C) after the status line is drawn
// over by the status before the message, and never left on the screen.
TEST_F(VideoRoad, InterruptKeysEchoIsNotLeftInTheStatusLine) {
    // One frame, drawn at once, then a wait: the line the echo follows is
    // the latest.
    const std::string bin = stand_ins(1, 500);
    RunOptions on_terminal;
    on_terminal.err = Output::terminal;
    on_terminal.terminal_keys = true;
    RunningProgram run = start_video(bin, {"--no-sound", clip, frames}, on_terminal);
    wait_for_temporary_file();
    usleep(500 * 1000);
    ASSERT_EQ(write(run.terminal_fd, "\x03", 1), 1);  // the terminal's own SIGINT
    RunResult result = finish_program(run, 10);
    EXPECT_EQ(result.status, 128 + SIGINT) << result.terminal;
    ASSERT_NE(result.terminal.find("^C"), std::string::npos) << "the terminal echoed nothing: " << result.terminal;
    for (const std::string& row : screen_of(result.terminal))
        EXPECT_EQ(row.find("^C"), std::string::npos) << row;
    EXPECT_NE(result.terminal.find(": interrupted: holds frames 0 to 0\n"), std::string::npos) << result.terminal;
}

// The status line of a piped video's copy ends at the size copied, the
// size the note gives, not at the last size drawn before the copy ended.
TEST_F(VideoRoad, CopysStatusLineEndsAtTheSizeCopied) {
    const std::string bin = write_stand_ins(tools, "echo codec_type=video\necho duration=0.2", black_pgm_frames(5));
    const std::string fifo = dir / "video.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 3.1 MB: a little at first, then the rest at once.
    RunningProgram writer = start_program(
        "/bin/sh", {"-c", "exec > \"$0\"; head -c 100000 /dev/zero; sleep 0.4; exec head -c 3000000 /dev/zero", fifo});
    RunOptions on_terminal;
    on_terminal.err = Output::terminal;
    RunResult run = run_video_with(bin, {"--no-sound", fifo, frames}, on_terminal);
    finish_program(writer, 10);
    ASSERT_EQ(run.status, 0) << run.terminal;
    EXPECT_NE(run.terminal.find(frames + " (3.1 MB)"), std::string::npos) << run.terminal;  // the note
    const std::size_t last = run.terminal.rfind("copying the piped video: ");
    ASSERT_NE(last, std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.compare(last, 31, "copying the piped video: 3.1 MB"), 0) << run.terminal;
}

// A note on a terminal is broken at spaces to its width, never inside a
// word; a failure stays one line whatever its length.
TEST_F(VideoRoad, NotesOnATerminalBreakAtSpaces) {
    const std::string long_clip = dir / "a-clip-with-a-name-long-enough-to-wrap.mkv";
    write_file(long_clip, Bytes(100, 1));
    const std::string bin = write_stand_ins(tools, "echo codec_type=video\necho duration=0.2", black_pgm_frames(5));
    RunOptions on_terminal;
    on_terminal.err = Output::terminal;
    on_terminal.terminal_columns = 60;
    RunResult noted = run_video_with(bin, {long_clip, frames}, on_terminal);
    EXPECT_EQ(noted.status, 0) << noted.terminal;
    const std::string note = "framepack-video: " + long_clip + ": has no sound; the side data is silence";
    std::string joined;
    for (const std::string& row : screen_of(noted.terminal)) {
        EXPECT_TRUE(row.size() < 60 || row.find(' ') == std::string::npos) << row;
        if (row.rfind(frames, 0) == 0)
            break;  // the summary
        joined += (joined.empty() ? "" : " ") + row;
    }
    EXPECT_EQ(joined, note) << noted.terminal;
    RunResult failed = run_video_with(bin, {dir / "a-video-that-is-not-there-with-a-long-name.mkv", frames}, on_terminal);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.terminal.find("framepack-video: " + dir / "a-video-that-is-not-there-with-a-long-name.mkv" +
                                   ": cannot open: No such file or directory"),
              std::string::npos)
        << failed.terminal;
}

TEST_F(VideoRoad, QuietSilencesNotesButNotFailures) {
    const std::string bin = write_stand_ins(tools, "echo codec_type=video\necho duration=0.2", black_pgm_frames(5));
    RunResult noted = run_video_with(bin, {clip, frames});
    EXPECT_EQ(noted.status, 0);
    EXPECT_EQ(noted.err, "framepack-video: " + clip + ": has no sound; the side data is silence\n");
    RunResult quiet = run_video_with(bin, {"--quiet", "--fps", "29.97", clip, frames});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
    fs::remove(frames);
    RunResult failed = run_video_with(bin, {"--quiet", "--last", "9", clip, frames});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "framepack-video: " + clip + ": too short: ends after frames 0 to 4 of 0 to 9\n");
    EXPECT_EQ(read_file(frames).size(), 5 * RECORD_SIZE) << "the records made are kept";
}

}  // namespace

#endif
