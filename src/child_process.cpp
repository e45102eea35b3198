// Child processes: what is the same everywhere, then the platform's own way
// of starting one, in a file of its own.
#include "child_process.h"

#include <cerrno>

#include "platform.h"

// Gathers the tail of a child's output and picks its last line for a message, and closes our pipe
// ends; starting a child is left to the platform file included at the end. The collector's thread
// writes through the caller's pointer without a lock, so the string must outlive the thread and be
// read only after a join.
void collect_child_output(int fd, std::string* text, std::size_t keep) {
    char chunk[1 << 16];
    for (;;) {
        const long long got = read_some(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text->append(chunk, static_cast<std::size_t>(got));
        // Trimming only past twice `keep` avoids moving the text at each read: with keep 1000,
        // 2001 bytes shrink to 1000, but 1999 stay.
        if (text->size() > 2 * keep)
            text->erase(0, text->size() - keep);
    }
    close_file(fd);
}

std::thread start_output_collector(int fd, std::string* text, std::size_t keep) {
    return std::thread([fd, text, keep] {
        keep_interrupts_off_this_thread();
        collect_child_output(fd, text, keep);
    });
}

std::string last_line(const std::string& text) {
    const std::size_t end = text.find_last_not_of("\r\n \t");
    if (end == std::string::npos)
        return "";
    // For "a\nbc\r\n", end is 3 and start is 1, which gives "bc".
    const std::size_t start = text.find_last_of("\r\n", end);
    const std::size_t first = start == std::string::npos ? 0 : start + 1;
    return text.substr(first, end + 1 - first);
}

void close_child_pipe(int& fd) {
    if (fd >= 0)
        close_file(fd);
    // The -1 makes a second close do nothing.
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
