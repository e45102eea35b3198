// Child processes: what is the same everywhere (the owner's waiting,
// stopping and its collected standard error), around the platform's own way
// of starting, waiting for and signalling one, in a file of its own.
#include "child_process.h"

#include <algorithm>
#include <cerrno>

#include "input_file.h"  // INPUT_BUFFER_SIZE
#include "pipes.h"
#include "files.h"
#include "signals.h"
#include "threads.h"

namespace {

// What a child said on its standard error is kept this far back: enough
// for its last line, however chatty it was before.
constexpr std::size_t KEPT_ERROR_BYTES = 1 << 16;
// How long a child asked to end may take before it is killed.
constexpr int STOP_GRACE_MILLISECONDS = 300;

void close_end(int& fd) {
    if (fd >= 0)
        close_file(fd);
    fd = -1;
}

}  // namespace

// The platform's part: ChildProcess::State, spawn, await_end and signal_end.
#ifdef _WIN32
#include "child_process_windows.inc"
#else
#include "child_process_posix.inc"
#endif

void collect_output(int fd, std::string& text, std::size_t keep) {
    char chunk[INPUT_BUFFER_SIZE];
    for (;;) {
        const long long got = read_some(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR && interrupt_received() == 0)
            continue;
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > 2 * keep)
            text.erase(0, text.size() - keep);
    }
}

std::string last_line(const std::string& text) {
    const std::size_t end = text.find_last_not_of("\r\n \t");
    if (end == std::string::npos)
        return "";
    const std::size_t start = text.find_last_of("\r\n", end);
    const std::size_t first = start == std::string::npos ? 0 : start + 1;
    return text.substr(first, end + 1 - first);
}

std::string describe_child_end(const ChildEnd& end) {
    switch (end.outcome) {
    case ChildOutcome::succeeded: return "succeeded";
    case ChildOutcome::failed: return "failed with status " + std::to_string(end.code);
    case ChildOutcome::killed: return "killed by signal " + std::to_string(end.code);
    case ChildOutcome::interrupted: return "interrupted";
    case ChildOutcome::stopped: break;
    }
    return "stopped";
}

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() { stop(); }

ChildProcess::ChildProcess(ChildProcess&& other) : state_(std::make_unique<State>()) { state_.swap(other.state_); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) {
    if (this != &other) {
        stop();
        state_.swap(other.state_);
    }
    return *this;
}

ChildStart ChildProcess::start(const std::vector<std::string>& argv, const ChildPipes& pipes) {
    stop();
    State& child = *state_;
    child.error_output.clear();
    int stderr_fd = -1;
    const ChildStart started = spawn(argv, pipes, child, stderr_fd);
    if (started == ChildStart::started && stderr_fd >= 0)
        child.collector = start_helper_thread([stderr_fd, &error_output = child.error_output] {
            collect_output(stderr_fd, error_output, KEPT_ERROR_BYTES);
            close_file(stderr_fd);
        });
    return started;
}

bool ChildProcess::running() const { return state_->running; }

int ChildProcess::stdin_fd() const { return state_->stdin_fd; }
int ChildProcess::stdout_fd() const { return state_->stdout_fd; }
int ChildProcess::second_input_fd() const { return state_->second_input; }
void ChildProcess::close_stdin() { close_end(state_->stdin_fd); }
void ChildProcess::close_second_input() { close_end(state_->second_input); }

namespace {

// Our ends closed, and the collector done: the child has ended by now.
void release(ChildProcess::State& child) {
    close_end(child.stdin_fd);
    close_end(child.second_input);
    close_end(child.stdout_fd);
    if (child.collector.joinable())
        child.collector.join();
}

}  // namespace

std::optional<ChildEnd> ChildProcess::try_wait() {
    State& child = *state_;
    ChildEnd end;
    if (child.running && !await_end(child, 0, end))
        return std::nullopt;
    release(child);
    return child.running ? std::nullopt : std::optional<ChildEnd>(end);
}

ChildEnd ChildProcess::wait(const std::atomic<bool>* give_up) {
    State& child = *state_;
    close_end(child.stdin_fd);
    close_end(child.second_input);
    ChildEnd end;
    while (child.running) {
        if (await_end(child, WAIT_SLICE_MILLISECONDS, end)) {
            release(child);
            return end;
        }
        if (interrupt_received() != 0) {
            stop();
            return {ChildOutcome::interrupted, 0};
        }
        if (give_up != nullptr && give_up->load()) {
            stop();
            return {ChildOutcome::stopped, 0};
        }
    }
    release(child);
    return {ChildOutcome::stopped, 0};
}

void ChildProcess::stop() {
    State& child = *state_;
    // With our ends gone, a child that waits on them sees the end at once.
    close_end(child.stdin_fd);
    close_end(child.second_input);
    close_end(child.stdout_fd);
    if (child.running) {
        ChildEnd end;
        signal_end(child, false);
        if (!await_end(child, STOP_GRACE_MILLISECONDS, end)) {
            signal_end(child, true);
            while (!await_end(child, WAIT_SLICE_MILLISECONDS, end)) {
            }
        }
    }
    release(child);
}

void ChildProcess::kill_now() const {
    if (state_->running)
        signal_end(*state_, true);
}

const std::string& ChildProcess::error_output() const { return state_->error_output; }

std::string ChildProcess::failure_line(const ChildEnd& end) const {
    const std::string line = last_line(state_->error_output);
    return line.empty() ? describe_child_end(end) : line;
}
