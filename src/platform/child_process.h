// Another program (ffmpeg) as a child process: started with an argument
// vector, never a shell, with pipes to and from it.  A ChildProcess owns the
// child and our ends of its pipes: leaving its scope stops the child (asked
// first, then killed) and waits for it, so no child outlives its owner and
// none is left a zombie.  child_process.cpp includes the one file of the
// platform it is built for.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "signals.h"  // WAIT_SLICE_MILLISECONDS

// Which of the child's streams are pipes to or from us; the others are
// inherited, but for standard input, which is the null device unless piped.
struct ChildPipes {
    bool to_stdin = false;
    bool from_stdout = false;
    // Standard error read to its end by a thread of the child's owner,
    // which keeps its last few kilobytes for failure_line.
    bool collect_stderr = false;
    // A second pipe into the child, as its descriptor 3, where
    // children_take_descriptor_3() (elsewhere start says failed).
    bool to_second_input = false;
};

enum class ChildStart {
    started,
    not_found,  // no such program on the PATH
    failed,     // errno says why
};

enum class ChildOutcome {
    succeeded,    // exit status 0
    failed,       // another exit status: code
    killed,       // ended by signal `code`
    interrupted,  // the run was interrupted while it waited; the child was stopped
    stopped,      // stopped by its owner, who no longer needed it
};

struct ChildEnd {
    ChildOutcome outcome = ChildOutcome::stopped;
    int code = 0;
};

// What a program ended as, in a message: "failed with status 3", "killed by
// signal 9".
std::string describe_child_end(const ChildEnd& end);

// Whether a child can be given a descriptor 3 of ours (POSIX); where not
// (Windows), what would go through it goes through a file.
bool children_take_descriptor_3();

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();  // stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child and its pipes change owner whole; the one moved from owns
    // none, as if new.  A child the target owned is stopped first.
    ChildProcess(ChildProcess&& other);
    ChildProcess& operator=(ChildProcess&& other);

    // Starts `argv[0]`, looked for on the PATH, with `argv`.
    ChildStart start(const std::vector<std::string>& argv, const ChildPipes& pipes);
    bool running() const;

    // Our ends of the pipes, or -1; they stay the child's to close.
    int stdin_fd() const;
    int stdout_fd() const;
    int second_input_fd() const;
    // Closes our end of a pipe into the child, so that it sees its input end.
    void close_stdin();
    void close_second_input();

    // Waits for the child to end, after closing our ends of the pipes into
    // it.  An interrupt of the run ends the wait at once: the child is
    // stopped, and the outcome is interrupted.  So does `give_up` turning
    // true (another thread's word that the child is no longer wanted): the
    // child is stopped, and the outcome is stopped.
    ChildEnd wait(const std::atomic<bool>* give_up = nullptr);
    // The child's end if it has ended by now, without waiting.
    std::optional<ChildEnd> try_wait();
    // Ends the child if it runs: our ends of its pipes closed, a polite
    // signal, then a kill after a short grace; waits for it.  Quiet: what
    // it says about it is never shown.
    void stop();
    // Asks the child to end at once, without waiting: for another thread
    // than the one that waits.
    void kill_now() const;

    // The last line the child wrote on its collected standard error, once
    // it has ended, or how it ended when it said nothing.
    std::string failure_line(const ChildEnd& end) const;
    // All that was kept of it (its last KEPT_ERROR_BYTES or so), once it has ended.
    const std::string& error_output() const;

    struct State;  // the platform's handles, our pipes, the collector

private:
    std::unique_ptr<State> state_;
};

// Reads `fd` (a child's standard output, say) to its end into `text`,
// keeping the last `keep` bytes or so.  Gives up when the run is
// interrupted, unless on a helper thread.
void collect_output(int fd, std::string& text, std::size_t keep);

// The last line of `text`, without its line end; "" if none.
std::string last_line(const std::string& text);
