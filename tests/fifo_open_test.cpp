// Show that an interrupt ends a wait for a FIFO's other end whenever it
// comes: before the wait began (where a plain open would wait for ever,
// the signal already gone), or while it waits; reading (the open returns
// at once, the read waits for the writer) and writing (the open waits for
// the reader) alike.  And that it ends only the interrupted program's
// wait: others waiting on the same FIFO go on waiting for their other end.
// Each case in a child of the test, since the interrupt stays for the
// process; one that waits on is killed by its alarm and fails.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(FifoOpen, Posix) { GTEST_SKIP() << "skipped on Windows: it has no FIFOs"; }

#else

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <thread>

#include "platform/files.h"
#include "platform/signals.h"

namespace {

constexpr unsigned ALARM_SECONDS = 5;  // a wait that did not end

// A wait for the FIFO's other end that the test's interrupt must end with
// EINTR: -1 with errno, or what was read or written.
using FifoWait = long long (*)(const char* name);

long long read_a_byte(const char* name) {
    const int fd = open_for_reading(name);
    if (fd < 0)
        return -1;
    char byte = 0;
    const long long got = read_some(fd, &byte, 1);
    const int reason = errno;
    close(fd);
    errno = reason;
    return got == 1 ? byte : got;
}

long long write_a_byte(const char* name) {
    const int fd = open_for_writing_untruncated(name);
    if (fd < 0)
        return -1;
    const long long put = write_some(fd, "w", 1);
    close(fd);
    return put;
}

struct Case {
    const char* what;
    FifoWait wait;
    bool signal_first;  // before the open, or a moment into its wait
};

TEST(FifoOpen, AnInterruptEndsTheWaitForTheOtherEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {
        {"reading, the signal before the open", read_a_byte, true},
        {"reading, the signal during the wait", read_a_byte, false},
        {"writing, the signal before the open", write_a_byte, true},
        {"writing, the signal during the wait", write_a_byte, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string fifo = dir / "fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_EXIT(
            {
                alarm(ALARM_SECONDS);
                catch_interrupts();
                std::thread sender;
                if (c.signal_first)
                    std::raise(SIGTERM);
                else
                    sender = std::thread([] {
                        usleep(100 * 1000);  // (the wait has begun by then, or the case is the first's)
                        kill(getpid(), SIGTERM);
                    });
                const bool ended = c.wait(fifo.c_str()) < 0 && errno == EINTR && interrupt_received() == SIGTERM;
                if (sender.joinable())
                    sender.join();
                std::_Exit(ended ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A child process that waits on the FIFO as `wait` does, and ends with
// status 0 where the wait ended as `ends_well` says.
pid_t start_waiting(const std::string& fifo, FifoWait wait, bool (*ends_well)(long long)) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(ALARM_SECONDS);
        catch_interrupts();
        std::_Exit(ends_well(wait(fifo.c_str())) ? 0 : 1);
    }
    return child;
}

int exit_status(pid_t child) {
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool interrupted(long long result) { return result < 0 && errno == EINTR; }
bool read_the_byte(long long result) { return result == 'x'; }
bool wrote_the_byte(long long result) { return result == 1; }

// The test as the FIFO's other end, which must find the other waiting:
// gives the byte 'x' to a reader, or takes one from a writer.
void be_the_other_end(const std::string& fifo, bool reader_waits) {
    const int fd = open(fifo.c_str(), (reader_waits ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "no reader waits: " << std::strerror(errno);
    char byte = 'x';
    if (reader_waits) {
        EXPECT_EQ(write(fd, &byte, 1), 1);
    } else {
        struct pollfd watched = {fd, POLLIN, 0};
        EXPECT_EQ(poll(&watched, 1, ALARM_SECONDS * 1000), 1);
        EXPECT_EQ(read(fd, &byte, 1), 1);
        EXPECT_EQ(byte, 'w');
    }
    close(fd);
}

TEST(FifoOpen, AnInterruptLeavesTheOthersWaitingOnTheFifoAlone) {
    struct OtherWait {
        const char* what;
        FifoWait wait;
        bool (*ends_well)(long long);
        bool reader;
    };
    const OtherWait cases[] = {
        {"two readers wait for a writer", read_a_byte, read_the_byte, true},
        {"two writers wait for a reader", write_a_byte, wrote_the_byte, false},
    };
    for (const OtherWait& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string fifo = dir / "fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const pid_t interrupted_one = start_waiting(fifo, c.wait, interrupted);
        const pid_t other = start_waiting(fifo, c.wait, c.ends_well);
        ASSERT_GT(interrupted_one, 0);
        ASSERT_GT(other, 0);
        usleep(200 * 1000);  // both wait by then
        kill(interrupted_one, SIGTERM);
        EXPECT_EQ(exit_status(interrupted_one), 0);
        usleep(200 * 1000);  // long enough for the other to end, had its wait been ended too
        int status = 0;
        EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "the other's wait ended with the interrupted one";
        be_the_other_end(fifo, c.reader);
        EXPECT_EQ(exit_status(other), 0);
    }
}

// A pipe that another program left not waiting (O_NONBLOCK on standard
// input, say): a read waits for its bytes, and for its end, rather than
// failing with EAGAIN.
TEST(FifoOpen, AReadOnAPipeThatDoesNotWaitWaitsForItsBytes) {
    for (const bool bytes_come : {true, false}) {
        SCOPED_TRACE(bytes_come ? "a byte comes" : "the writer ends without one");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        std::thread writer([&] {
            usleep(100 * 1000);
            if (bytes_come) {
                EXPECT_EQ(write(ends[1], "x", 1), 1);
            }
            close(ends[1]);
        });
        char byte = 0;
        const long long got = read_some(ends[0], &byte, 1);
        const int reason = errno;
        writer.join();
        EXPECT_EQ(got, bytes_come ? 1 : 0) << std::strerror(reason);
        if (bytes_come) {
            EXPECT_EQ(byte, 'x');
            EXPECT_EQ(read_some(ends[0], &byte, 1), 0) << "the end after the byte";
        }
        close(ends[0]);
    }
}

}  // namespace

#endif
