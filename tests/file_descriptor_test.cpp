// The descriptor that owns an open file: closed when it goes, moved whole,
// given away by release().  Each case holds a pipe's write end, whose
// reader sees the end of the pipe exactly when the last writer closed it.
#include <gtest/gtest.h>

#ifdef _WIN32

TEST(FileDescriptor, Posix) { GTEST_SKIP() << "skipped on Windows: its pipes do not read without waiting"; }

#else

#include <fcntl.h>

#include <utility>

#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/pipes.h"

namespace {

// The reader never waits, so that a descriptor left open fails the test
// instead of hanging it.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        EXPECT_TRUE(open_pipe(read, write));
        fcntl(read, F_SETFL, fcntl(read, F_GETFL) | O_NONBLOCK);
    }
    ~Pipe() { close_file(read); }
};

// Whether the write end is still open: a byte written through `fd` comes
// out at the reader (-1 for none to write through: nothing comes, and the
// pipe has not ended).
bool writer_open(const Pipe& pipe, int fd) {
    char byte = 'x';
    if (fd >= 0 && write_some(fd, &byte, 1) != 1)
        return false;
    return read_some(pipe.read, &byte, 1) != 0;  // 0: the end of the pipe
}

TEST(FileDescriptor, ClosesWhenItGoes) {
    Pipe pipe;
    { const FileDescriptor owner(pipe.write); }
    EXPECT_FALSE(writer_open(pipe, -1)) << "the descriptor outlived its owner";
}

TEST(FileDescriptor, MovesWhole) {
    Pipe pipe;
    FileDescriptor first(pipe.write);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.is_open());
    EXPECT_EQ(second.get(), pipe.write);
    first = FileDescriptor();  // the moved-from owner closes nothing
    EXPECT_TRUE(writer_open(pipe, second.get()));
    second = FileDescriptor();
    EXPECT_FALSE(writer_open(pipe, -1)) << "moving over an owner did not close what it held";
}

TEST(FileDescriptor, MovedOverClosesWhatItHeldOnly) {
    Pipe old_pipe, new_pipe;
    FileDescriptor owner(old_pipe.write);
    owner = FileDescriptor(new_pipe.write);
    EXPECT_FALSE(writer_open(old_pipe, -1));
    EXPECT_TRUE(writer_open(new_pipe, owner.get()));
}

TEST(FileDescriptor, ReleaseGivesItAway) {
    Pipe pipe;
    int given = -1;
    {
        FileDescriptor owner(pipe.write);
        given = owner.release();
        EXPECT_FALSE(owner.is_open());
        EXPECT_TRUE(owner.close()) << "closing none is no failure";
    }
    EXPECT_EQ(given, pipe.write);
    EXPECT_TRUE(writer_open(pipe, given)) << "a released descriptor was closed by its old owner";
    FileDescriptor again(given);
    EXPECT_TRUE(again.close());
    EXPECT_FALSE(writer_open(pipe, -1));
}

}  // namespace

#endif
