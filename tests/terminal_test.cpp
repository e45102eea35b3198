// framepack with a terminal as stdout and stderr: each progress text shows
// before that frame's work, and a message starts on a line of its own.
#include <gtest/gtest.h>

#ifdef _WIN32

// A console cannot be faked for a child process here the way a
// pseudo-terminal can; the test says so rather than vanish.
TEST(Terminal, ProgressShowsBeforeEachFrameAndMessagesStartALine) {
    GTEST_SKIP() << "skipped on Windows: needs a pseudo-terminal";
}

#else

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace

#endif  // _WIN32
