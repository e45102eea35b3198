// Starting another program (ffmpeg) as a child process: an argument vector,
// never a shell, with pipes to and from it, then waiting for it or stopping
// it.  child_process.cpp includes the one file of the platform it is built
// for.
#pragma once

#include <string>
#include <thread>
#include <vector>

// Which of the child's streams are pipes to or from us; the others are
// inherited, but for standard input, which is the null device unless piped.
struct ChildPipes {
    bool to_stdin = false;
    bool from_stdout = false;
    bool from_stderr = false;
    // A second pipe into the child, as its descriptor 3 (POSIX only).
    bool to_fd3 = false;
};

struct ChildProcess {
    long long id = -1;  // the process id, or -1 when none runs
    void* handle = nullptr;  // the process handle, on Windows
    int stdin_fd = -1;   // our ends of the pipes, or -1
    int stdout_fd = -1;
    int stderr_fd = -1;
    int fd3 = -1;
};

enum class ChildStart {
    started,
    not_found,  // no such program on the PATH
    failed,     // errno says why
};

// Starts `argv[0]`, looked for on the PATH, with `argv`.
ChildStart start_child(const std::vector<std::string>& argv, const ChildPipes& pipes, ChildProcess& child);

// Closes our end of a pipe, so that the child sees the end of its input.
void close_child_pipe(int& fd);

// Waits for the child to end.  Its exit status, or 128 + the signal that
// ended it.  Our ends of the pipes are closed first.
int wait_child(ChildProcess& child);

// Reads `fd` (a child's standard error, say) to its end into `text`,
// keeping the last `keep` bytes or so, then closes it: for a thread of its
// own, so that the child never waits for us to read.
void collect_child_output(int fd, std::string* text, std::size_t keep);

// The same on a thread of its own, which leaves the interrupts to the
// thread that runs the frame loop.
std::thread start_output_collector(int fd, std::string* text, std::size_t keep);

// The last line of what a child said, without its line end; "" if none.
std::string last_line(const std::string& text);

// Asks the child to end at once, without waiting for it: for another
// thread than the one that waits.
void end_child_now(const ChildProcess& child);

// Ends the child at once, quietly (it is not asked to explain itself on
// its standard error), and waits for it.
void stop_child(ChildProcess& child);
