// Show that an interrupt ends a wait for a FIFO's other end whenever it
// comes: before the open began (where a plain open would wait for ever,
// the signal already gone), or while it waits.  Reading and writing alike.
// Each case in a child of the test, since the interrupt stays for the
// process; one that waits on is killed by its alarm and fails.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(FifoOpen, Posix) { GTEST_SKIP() << "skipped on Windows: it has no FIFOs"; }

#else

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/files.h"
#include "platform/signals.h"

namespace {

constexpr unsigned ALARM_SECONDS = 5;  // a wait that did not end

// An open that the test's interrupt must end with EINTR.
using FifoOpen = int (*)(const char* name);
int open_to_read(const char* name) { return open_for_reading(name); }
int open_to_write(const char* name) { return open_for_writing_untruncated(name); }

struct Case {
    const char* what;
    FifoOpen open;
    bool signal_first;  // before the open, or a moment into its wait
};

TEST(FifoOpen, AnInterruptEndsTheWaitForTheOtherEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case cases[] = {
        {"reading, the signal before the open", open_to_read, true},
        {"reading, the signal during the wait", open_to_read, false},
        {"writing, the signal before the open", open_to_write, true},
        {"writing, the signal during the wait", open_to_write, false},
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
                const int fd = c.open(fifo.c_str());
                const bool ended = fd < 0 && errno == EINTR && interrupt_received() == SIGTERM;
                if (sender.joinable())
                    sender.join();
                std::_Exit(ended ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace

#endif
