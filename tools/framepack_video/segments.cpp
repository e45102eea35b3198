// Running the segments: up to `jobs` ffmpeg processes at once, each read
// to its end into memory by a thread of its own (a segment is a few
// megabytes), and a joiner thread that hands them to the frame loop's pipe
// in order, starting the next segment as each one is handed on.  Memory is
// bounded by the segments running, whatever the length of the video.
#include "segments.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "child_process.h"
#include "ffmpeg_commands.h"
#include "platform.h"

namespace {

constexpr int SEGMENT_SECONDS = 10;
constexpr unsigned MAX_DEFAULT_JOBS = 8;
constexpr std::size_t KEPT_ERROR_BYTES = 4096;

struct Segment {
    ChildProcess process;
    std::string frames, said;
    std::thread frames_reader, errors_reader;
};

struct Plan {
    std::vector<VideoOptions> segments;  // the options of each, start and duration its own
    unsigned jobs = 1;
};

// The segments' processes, for end_segments to end at once.
std::mutex running_lock;
std::vector<const ChildProcess*> running_processes;
std::atomic<bool> stopping{false};

void forget_process(const ChildProcess& process) {
    std::lock_guard<std::mutex> hold(running_lock);
    running_processes.erase(std::remove(running_processes.begin(), running_processes.end(), &process),
                            running_processes.end());
}

bool start_segment(const VideoOptions& options, Segment& segment, bool& missing) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.from_stderr = true;
    const ChildStart started = start_child(picture_command(options), pipes, segment.process);
    if (started != ChildStart::started) {
        missing = started == ChildStart::not_found;
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(running_lock);
        running_processes.push_back(&segment.process);
    }
    segment.frames_reader = start_output_collector(segment.process.stdout_fd, &segment.frames,
                                        static_cast<std::size_t>(-1) / 4);
    segment.errors_reader = start_output_collector(segment.process.stderr_fd, &segment.said, KEPT_ERROR_BYTES);
    segment.process.stdout_fd = segment.process.stderr_fd = -1;
    return true;
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long long wrote = write_some(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

void join(Plan plan, int write_fd, JoinedSegments* joined) {
    keep_interrupts_off_this_thread();
    std::deque<std::unique_ptr<Segment>> running;
    std::size_t next = 0;
    auto start_more = [&] {
        while (!stopping && next < plan.segments.size() && running.size() < plan.jobs) {
            auto segment = std::make_unique<Segment>();
            bool missing = false;
            if (!start_segment(plan.segments[next], *segment, missing)) {
                joined->ffmpeg_missing = missing;
                joined->failure = missing ? "" : "cannot start ffmpeg";
                stopping = true;
                return;
            }
            running.push_back(std::move(segment));
            ++next;
        }
    };
    start_more();
    while (!running.empty()) {
        Segment& segment = *running.front();
        segment.frames_reader.join();
        forget_process(segment.process);
        const int status = wait_child(segment.process);
        segment.errors_reader.join();
        if (!stopping && status != 0) {
            const std::string line = last_line(segment.said);
            joined->failure = line.empty() ? "failed with status " + std::to_string(status) : line;
            stopping = true;
        }
        if (!stopping && !write_all(write_fd, segment.frames))
            stopping = true;  // the frame loop is done with the frames
        running.pop_front();
        if (stopping) {
            for (auto& other : running) {
                forget_process(other->process);
                stop_child(other->process);
            }
            for (auto& other : running) {
                other->frames_reader.join();
                other->errors_reader.join();
            }
            running.clear();
            break;
        }
        start_more();
    }
    close_file(write_fd);
}

}  // namespace

bool segments_fit(const VideoOptions& options, const VideoContents& contents) {
    const double fps = std::strtod(options.fps.c_str(), nullptr);
    if (options.jobs == 1 || contents.duration_seconds <= 0 || !contents.whole_picture_rate ||
        fps != std::floor(fps) || !options.filter.empty())
        return false;
    const double start = options.start.empty() ? 0 : seconds_of(options.start);
    // A start between two frames would put one process's grid elsewhere.
    const double frames_in = start * static_cast<double>(contents.picture_rate);
    if (std::fabs(frames_in - std::round(frames_in)) > 1e-6)
        return false;
    const double length = options.duration.empty() ? contents.duration_seconds - start : seconds_of(options.duration);
    return length > SEGMENT_SECONDS;
}

bool start_segments(const VideoOptions& options, const VideoContents& contents, JoinedSegments& joined) {
    // (The whole run's own grid, from picture_grid_start, is where these start.)
    Plan plan;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    plan.jobs = options.jobs != 0 ? options.jobs : std::min(cores, MAX_DEFAULT_JOBS);
    const double start = options.start.empty() ? 0 : seconds_of(options.start);
    const double length = options.duration.empty() ? contents.duration_seconds - start : seconds_of(options.duration);
    const auto count = static_cast<std::size_t>(std::ceil(length / SEGMENT_SECONDS));
    const long frames_per_segment = std::lround(std::strtod(options.fps.c_str(), nullptr)) * SEGMENT_SECONDS;
    for (std::size_t i = 0; i < count; ++i) {
        // Segment i's frames are those one process gives from its grid
        // point on: the same grid, on the video's own clock, and a second
        // of video before it, so that the same frames are there to choose.
        const double from = start + static_cast<double>(i * SEGMENT_SECONDS);
        const double seek = std::max(0.0, from - 1);
        VideoOptions segment = options;
        segment.grid_start = seconds_text(contents.picture_start + from);
        segment.start = seconds_text(seek);
        const bool last = i + 1 == count;
        const double end = options.duration.empty() ? -1 : start + length;
        segment.duration = !last ? seconds_text(from + SEGMENT_SECONDS + 1 - seek)
                                 : end < 0 ? "" : seconds_text(end - seek);
        segment.last_frame = last ? std::nullopt : std::optional<std::int32_t>(frames_per_segment - 1);
        plan.segments.push_back(segment);
    }
    int write_fd = -1;
    if (!open_pipe(joined.read_fd, write_fd))
        return false;
    stopping = false;
    joined.joiner = std::thread(join, plan, write_fd, &joined);
    return true;
}

void end_segments(JoinedSegments& joined) {
    stopping = true;
    close_file(joined.read_fd);
    joined.read_fd = -1;
    {
        // The joiner waits for them; ending them lets it see `stopping` at once.
        std::lock_guard<std::mutex> hold(running_lock);
        for (const ChildProcess* process : running_processes)
            end_child_now(*process);
    }
    if (joined.joiner.joinable())
        joined.joiner.join();
}
