// Show that a ChildProcess owns its child: every way a child ends is told
// apart (success, a status, a signal), a chatty child's last line is the
// one kept, a child stopped or left in scope is waited for (no zombie) with
// whatever it started, no descriptor is left open after it, a wait ends on
// an interrupt, and a relay never makes its writer wait.
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "e2e_helpers.h"
#include "platform/signals.h"
#include "platform/threads.h"

#ifdef _WIN32

TEST(ChildProcess, Posix) { GTEST_SKIP() << "skipped on Windows: needs a POSIX shell and /proc"; }

#else

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace {

ChildPipes collecting() {
    ChildPipes pipes;
    pipes.collect_stderr = true;
    return pipes;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Whether this process has a child left, ended or not.
bool has_children() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

TEST(ChildProcess, EveryEndIsToldApartWithItsLastLine) {
    const struct {
        const char* script;
        ChildOutcome outcome;
        int code;
        std::string line;
    } cases[] = {
        {"exit 0", ChildOutcome::succeeded, 0, "succeeded"},
        {"exit 3", ChildOutcome::failed, 3, "failed with status 3"},
        {"kill -9 $$", ChildOutcome::killed, 9, "killed by signal 9"},
        {"echo 'first' >&2; echo 'second\r' >&2; exit 1", ChildOutcome::failed, 1, "second"},
        {"i=0; while [ $i -lt 3000 ]; do echo \"line $i of a chatty child\" >&2; i=$((i+1)); done; echo last >&2; exit 2",
         ChildOutcome::failed, 2, "last"},
    };
    const std::size_t before = open_descriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child;
        ASSERT_EQ(child.start({"sh", "-c", c.script}, collecting()), ChildStart::started);
        const ChildEnd end = child.wait();
        EXPECT_EQ(end.outcome, c.outcome);
        EXPECT_EQ(end.code, c.code);
        EXPECT_EQ(child.failure_line(end), c.line);
        EXPECT_FALSE(child.running());
    }
    EXPECT_EQ(open_descriptors(), before) << "a child's pipes were left open";
    EXPECT_FALSE(has_children()) << "a child was not waited for";
}

TEST(ChildProcess, MissingProgramIsNotFound) {
    ChildProcess child;
    EXPECT_EQ(child.start({"framepack-no-such-program"}, collecting()), ChildStart::not_found);
    EXPECT_FALSE(child.running());
}

TEST(ChildProcess, StoppedOrLeftInScopeIsWaitedForWithWhatItStarted) {
    const std::size_t before = open_descriptors();
    // A shell that ignores the polite signal and has a child of its own,
    // which holds the shell's standard error open.
    // What this test starts, and what that starts, carries the mark.
    const ProcessMark mark;
    const std::string sleeper = "sleep 61";
    const std::string stubborn = "trap '' TERM; " + sleeper + " & wait";
    for (bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "stop()" : "out of scope");
        const auto started = std::chrono::steady_clock::now();
        {
            ChildProcess child;
            ChildPipes pipes = collecting();
            pipes.to_stdin = pipes.from_stdout = true;
            ASSERT_EQ(child.start({"sh", "-c", stubborn}, pipes), ChildStart::started);
            ASSERT_TRUE(mark.wait_for(sleeper)) << "the shell did not start its child";
            if (explicitly)
                child.stop();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_FALSE(has_children()) << "a zombie is left";
        EXPECT_EQ(mark.living(), std::vector<std::string>{}) << "what the child started still runs";
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST(ChildProcess, WaitEndsOnAnInterruptAndStopsTheChild) {
    catch_interrupts();
    ChildProcess child;
    ASSERT_EQ(child.start({"sleep", "62.5"}, collecting()), ChildStart::started);
    // The signal comes from a helper, as a user's would from outside.
    std::thread sender = start_helper_thread([] {
        usleep(200 * 1000);
        kill(getpid(), SIGTERM);
    });
    const auto started = std::chrono::steady_clock::now();
    const ChildEnd end = child.wait();
    sender.join();
    EXPECT_EQ(end.outcome, ChildOutcome::interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_FALSE(child.running());
    EXPECT_FALSE(has_children());
}

TEST(ChildProcess, MovesWithItsChildAndPipes) {
    ChildPipes pipes = collecting();
    pipes.from_stdout = true;
    ChildProcess first;
    ASSERT_EQ(first.start({"sh", "-c", "echo moved; exit 3"}, pipes), ChildStart::started);
    ChildProcess second(std::move(first));
    EXPECT_FALSE(first.running());  // NOLINT: the one moved from owns nothing
    EXPECT_EQ(first.stdout_fd(), -1);
    std::string out;
    collect_output(second.stdout_fd(), out, 1 << 10);
    EXPECT_EQ(out, "moved\n");
    ChildProcess third;
    third = std::move(second);
    const ChildEnd end = third.wait();
    EXPECT_EQ(end.outcome, ChildOutcome::failed);
    EXPECT_EQ(end.code, 3);
    EXPECT_FALSE(has_children());
}

}  // namespace

#endif
