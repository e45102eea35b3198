// framepack with a terminal as stdout and stderr: each progress text shows
// before that frame's work, and a message starts on a line of its own; with
// a terminal or a file on either side, messages are one line each and get a
// line feed before them only where they follow progress text.
#include <gtest/gtest.h>

#ifdef _WIN32

// A console cannot be faked for a child process here the way a
// pseudo-terminal can; the test says so rather than vanish.
TEST(Terminal, ProgressShowsBeforeEachFrameAndMessagesStartALine) {
    GTEST_SKIP() << "skipped on Windows: needs a pseudo-terminal";
}

TEST(Terminal, EveryMixOfTerminalsAndFilesGivesOneLinePerMessage) {
    GTEST_SKIP() << "skipped on Windows: needs a pseudo-terminal";
}

#else

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>

#include "e2e_helpers.h"

namespace {

// Runs framepack on a new pseudo-terminal and returns what the terminal showed.
std::string run_on_terminal(const std::vector<std::string>& args, int& status) {
    std::vector<char*> argv = {const_cast<char*>(FRAMEPACK_PATH)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    struct termios raw {};
    cfmakeraw(&raw);  // no LF to CR LF translation, so the test sees framepack's own bytes
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    if (pid == 0) {
        execv(FRAMEPACK_PATH, argv.data());
        _exit(127);
    }
    std::string shown;
    char chunk[4096];
    ssize_t got;
    while ((got = read(master, chunk, sizeof chunk)) > 0)  // EIO once the child is gone
        shown.append(chunk, static_cast<std::size_t>(got));
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    close(master);
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return shown;
}

TEST(Terminal, ProgressShowsBeforeEachFrameAndMessagesStartALine) {
    TempDir dir;
    write_file(dir / "side.dat", side_data(3 * SIDE_DATA_SIZE));
    write_bitmap(dir.path(), "pic0.bmp", patterned_bitmap(0));
    write_bitmap(dir.path(), "pic2.bmp", patterned_bitmap(2));
    int status = 0;
    std::string shown = run_on_terminal({dir / "out.frames", dir / "side.dat", dir / "pic", "2"}, status);
    EXPECT_EQ(status, 1);
    // Frame 1's text is on the terminal before its bitmap's failure, and the
    // message does not run on from "Frame: 1".
    EXPECT_EQ(shown, "\nFrame: 0\nFrame: 1\nframepack: " + dir / "pic1.bmp" +
                         ": cannot open: No such file or directory\n\nFrame: 2");
}


enum class Destination { terminal, file, same_file_as_stdout };

struct Shown {
    std::string terminal;  // all the terminal showed, of either stream
    std::string out_file;
    std::string err_file;
    int status = -1;
};

Shown run_with(Destination out, Destination err, const std::vector<std::string>& args, const TempDir& dir) {
    std::vector<char*> argv = {const_cast<char*>(FRAMEPACK_PATH)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    struct termios raw {};
    cfmakeraw(&raw);
    int master = -1, slave = -1;
    openpty(&master, &slave, nullptr, &raw, nullptr);
    int out_fd = open((dir / "out.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    int err_fd = open((dir / "err.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(out == Destination::terminal ? slave : out_fd, 1);
        dup2(err == Destination::terminal ? slave : err == Destination::file ? err_fd : 1, 2);
        execv(FRAMEPACK_PATH, argv.data());
        _exit(127);
    }
    close(slave);
    Shown shown;
    char chunk[4096];
    ssize_t got;
    while ((got = read(master, chunk, sizeof chunk)) > 0)  // EIO once the child is gone
        shown.terminal.append(chunk, static_cast<std::size_t>(got));
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    close(master);
    shown.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    shown.out_file = slurp_descriptor(out_fd);
    shown.err_file = slurp_descriptor(err_fd);
    close(out_fd);
    close(err_fd);
    return shown;
}

TEST(Terminal, EveryMixOfTerminalsAndFilesGivesOneLinePerMessage) {
    using D = Destination;
    const struct {
        const char* what;
        D out, err;
    } destinations[] = {
        {"both on the terminal", D::terminal, D::terminal},
        {"progress on the terminal, messages to a file", D::terminal, D::file},
        {"progress to a file, messages on the terminal", D::file, D::terminal},
        {"each to a file of its own", D::file, D::file},
        {"both to one file", D::file, D::same_file_as_stdout},
    };
    for (bool two_failures : {false, true}) {
        TempDir dir;
        // Frame 1's bitmap is missing; with two failures its side data ends there too.
        write_file(dir / "side.dat", side_data((two_failures ? 1 : 3) * SIDE_DATA_SIZE + 10));
        write_bitmap(dir.path(), "pic0.bmp", patterned_bitmap(0));
        write_bitmap(dir.path(), "pic2.bmp", patterned_bitmap(2));
        std::string messages = "framepack: " + dir / "pic1.bmp" + ": cannot open: No such file or directory\n";
        if (two_failures)
            messages += "framepack: " + dir / "side.dat" +
                        ": too short: ends after 491 bytes, in frame 1; side data from there on is zero\n";
        for (const auto& d : destinations) {
            SCOPED_TRACE(std::string(d.what) + (two_failures ? ", two failures in frame 1" : ", one failure"));
            Shown shown = run_with(d.out, d.err, {dir / "out.frames", dir / "side.dat", dir / "pic", "2"}, dir);
            EXPECT_EQ(shown.status, 1);
            const bool shared = d.err == D::same_file_as_stdout || (d.out == D::terminal && d.err == D::terminal);
            const std::string together = progress_text(1) + "\n" + messages + "\nFrame: 2";
            const std::string& both = d.out == D::terminal ? shown.terminal : shown.out_file;
            if (shared) {
                EXPECT_EQ(both, together);
                continue;
            }
            // Apart, at most one of the two is the terminal.
            EXPECT_EQ(d.out == D::terminal ? shown.terminal : shown.out_file, progress_text(2));
            EXPECT_EQ(d.err == D::terminal ? shown.terminal : shown.err_file, messages);
        }
    }
}

}  // namespace

#endif  // _WIN32
