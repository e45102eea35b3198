// Child processes: what is the same everywhere, then the platform's own way
// of starting one, in a file of its own.
#include "child_process.h"

#include "platform.h"

void close_child_pipe(int& fd) {
    if (fd >= 0)
        close_file(fd);
    fd = -1;
}

namespace {

void close_our_ends(ChildProcess& child) {
    close_child_pipe(child.stdin_fd);
    close_child_pipe(child.fd3);
    close_child_pipe(child.stdout_fd);
    close_child_pipe(child.stderr_fd);
}

}  // namespace

#ifdef _WIN32
#include "child_process_windows.inc"
#else
#include "child_process_posix.inc"
#endif
