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

#include "platform/child_process.h"
#include "ffmpeg_commands.h"
#include "platform/input_file.h"
#include "platform/platform.h"

namespace {

constexpr int SEGMENT_SECONDS = 10;
// Each ffmpeg holds its own decoder's frames (some 100 MB at 1080p): six
// of them stay within three times one decoder's memory, and measured as
// fast as eight or twelve.
constexpr unsigned MAX_DEFAULT_JOBS = 6;
// The video each segment decodes before its first grid point, for the
// frame shown there to be among those it has.
constexpr double LEAD_IN_SECONDS = 1;
// The longest gap between two frames that still leaves a frame in every
// lead-in, with room for rounding.
constexpr double LONGEST_GAP_SECONDS = LEAD_IN_SECONDS / 2;

struct Segment {
    ChildProcess process;
    std::string frames;
    std::thread frames_reader;
};

struct Plan {
    std::vector<VideoOptions> segments;  // the options of each, start and duration its own
    unsigned jobs = 1;
};

void forget_process(JoinedSegments& joined, const ChildProcess& process) {
    std::lock_guard<std::mutex> hold(joined.running_lock);
    joined.running.erase(std::remove(joined.running.begin(), joined.running.end(), &process), joined.running.end());
}

ChildStart start_segment(const VideoOptions& options, Segment& segment, JoinedSegments& joined) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    const ChildStart started = segment.process.start(picture_command(options), pipes);
    if (started != ChildStart::started)
        return started;
    {
        std::lock_guard<std::mutex> hold(joined.running_lock);
        joined.running.push_back(&segment.process);
    }
    // A segment is read whole, however long: its frames are a few megabytes.
    segment.frames_reader = start_helper_thread([&segment] {
        collect_output(segment.process.stdout_fd(), segment.frames, static_cast<std::size_t>(-1) / 4);
    });
    return started;
}

void stop_all(std::deque<std::unique_ptr<Segment>>& running, JoinedSegments& joined) {
    for (auto& segment : running) {
        forget_process(joined, segment->process);
        segment->process.kill_now();  // its reader sees the end of its output
    }
    for (auto& segment : running) {
        segment->frames_reader.join();
        segment->process.stop();
    }
    running.clear();
}

void join(const Plan& plan, int write_fd, JoinedSegments& joined) {
    std::atomic<bool>& stopping = joined.stopping;
    std::deque<std::unique_ptr<Segment>> running;
    std::size_t next = 0;
    auto start_more = [&] {
        while (!stopping && next < plan.segments.size() && running.size() < plan.jobs) {
            auto segment = std::make_unique<Segment>();
            const ChildStart started = start_segment(plan.segments[next], *segment, joined);
            if (started != ChildStart::started) {
                joined.ffmpeg_missing = started == ChildStart::not_found;
                joined.failure = joined.ffmpeg_missing ? "" : "cannot start ffmpeg";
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
        forget_process(joined, segment.process);
        const ChildEnd end = segment.process.wait();
        if (!stopping && end.outcome != ChildOutcome::succeeded) {
            joined.failure = segment.process.failure_line(end);
            stopping = true;
        }
        // (A helper thread: no signal cuts its writes short.)
        if (!stopping && !write_fully(write_fd, segment.frames.data(), segment.frames.size(), WhenInterrupted::write_on))
            stopping = true;  // the frame loop is done with the frames
        running.pop_front();
        if (stopping) {
            stop_all(running, joined);
            break;
        }
        start_more();
    }
    close_file(write_fd);
}

// How many seconds of picture the run takes: to the end of the video, or
// --duration, but never past the end of the picture.
double part_length(const VideoOptions& options, const VideoContents& contents, double start) {
    double to_end = contents.duration_seconds - start;
    if (!contents.picture_times.empty() && contents.picture_rate > 0)
        to_end = std::min(to_end, contents.picture_times.back() + 1.0 / static_cast<double>(contents.picture_rate) -
                                      contents.picture_start - start);
    return options.duration.empty() ? to_end : std::min(to_end, seconds_of(options.duration));
}

}  // namespace

bool segments_may_fit(const VideoOptions& options, const VideoContents& contents) {
    const double fps = options.fps;
    if (options.jobs == 1 || contents.duration_seconds <= 0 || !contents.whole_picture_rate ||
        fps != std::floor(fps) || !options.filter.empty())
        return false;
    // Each segment seeks on the file's clock and takes its grid on the
    // picture's: the two must be one.
    if (std::fabs(contents.picture_start - contents.file_start) > 0.5 / static_cast<double>(contents.picture_rate))
        return false;
    const double start = options.start.empty() ? 0 : seconds_of(options.start);
    // A start between two frames would put one process's grid elsewhere.
    const double frames_in = start * static_cast<double>(contents.picture_rate);
    if (std::fabs(frames_in - std::round(frames_in)) > 1e-6)
        return false;
    return part_length(options, contents, start) > SEGMENT_SECONDS;
}

bool segments_fit(const VideoOptions& options, const VideoContents& contents) {
    const std::vector<double>& times = contents.picture_times;
    if (!segments_may_fit(options, contents) || times.empty() ||
        times.front() - contents.picture_start > LONGEST_GAP_SECONDS)
        return false;
    for (std::size_t i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] > LONGEST_GAP_SECONDS)
            return false;
    return true;
}

namespace {

struct Boundary {
    double from;  // where the segment's grid starts, seconds into the part's picture
    double seek;  // where its decoding starts, seconds into the file
};

// Where the segments start: about every SEGMENT_SECONDS, on a whole second
// of the part (where one process's grid and the segment's meet without a
// rounding of their own), the first whole second a lead-in after a key
// frame, decoding from that key frame: a seek between two key frames
// decodes from the one before, frames only to be skipped.  Without key
// frames known, every SEGMENT_SECONDS, seeking a lead-in before.
std::vector<Boundary> plan_boundaries(const VideoContents& contents, double start, double length) {
    std::vector<Boundary> boundaries = {{start, std::max(0.0, start - LEAD_IN_SECONDS)}};
    if (contents.key_frame_times.empty()) {
        for (double from = start + SEGMENT_SECONDS; from < start + length - 1e-9; from += SEGMENT_SECONDS)
            boundaries.push_back({from, from - LEAD_IN_SECONDS});
        return boundaries;
    }
    // Half a frame past the key frame, so that the seek finds that one and
    // not the one before, whatever the rounding of its time.
    const double half_frame = 0.5 / static_cast<double>(contents.picture_rate);
    double wanted = start + SEGMENT_SECONDS;
    for (double key : contents.key_frame_times) {
        const double key_in_picture = key - contents.picture_start;
        const double from = start + std::ceil(key_in_picture + LEAD_IN_SECONDS - start - 1e-6);
        // The first key frame from a quarter of a segment before each mark
        // on: key frames far apart still give segments of about the length.
        if (from < wanted - SEGMENT_SECONDS / 4.0)
            continue;
        if (from >= start + length - 1e-9)
            break;
        boundaries.push_back({from, key - contents.file_start + half_frame});
        wanted = from + SEGMENT_SECONDS;
    }
    return boundaries;
}

}  // namespace

bool start_segments(const VideoOptions& options, const VideoContents& contents, JoinedSegments& joined) {
    // (The whole run's own grid, from picture_grid_start, is where these start.)
    Plan plan;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double start = options.start.empty() ? 0 : seconds_of(options.start);
    const double length = part_length(options, contents, start);
    const double fps = options.fps;
    const std::vector<Boundary> boundaries = plan_boundaries(contents, start, length);
    const std::size_t count = boundaries.size();
    plan.jobs = options.jobs != 0 ? options.jobs : std::min(cores, MAX_DEFAULT_JOBS);
    if (options.jobs == 0) {
        // As few processes as give the same number of rounds: twelve
        // segments take two rounds of six as fast as a round of eight and
        // one of four, in less memory.
        const std::size_t rounds = (count + plan.jobs - 1) / plan.jobs;
        plan.jobs = static_cast<unsigned>((count + rounds - 1) / rounds);
    }
    // Each decoder holds a frame or more a thread: a share of the cores
    // each, rather than all of them each, keeps the sum near one decoder's.
    const unsigned threads = std::max(1u, cores / plan.jobs);
    for (std::size_t i = 0; i < count; ++i) {
        // Segment i's frames are those one process gives from its grid
        // point on: the same grid, on the video's own clock, and a lead-in
        // of video before it, so that the same frames are there to choose.
        const Boundary& b = boundaries[i];
        const bool last = i + 1 == count;
        VideoOptions segment = options;
        segment.grid_start = seconds_text(contents.picture_start + b.from);
        segment.decoder_threads = threads;
        segment.start = seconds_text(b.seek);
        const double end =
            last ? (options.duration.empty() ? -1 : start + length) : boundaries[i + 1].from + LEAD_IN_SECONDS;
        segment.duration = end < 0 ? "" : seconds_text(end - b.seek);
        segment.last_frame = last ? std::nullopt
                                  : std::optional<std::int32_t>(static_cast<std::int32_t>(
                                        std::lround((boundaries[i + 1].from - b.from) * fps)) - 1);
        plan.segments.push_back(segment);
    }
    int write_fd = -1;
    if (!open_pipe(joined.read_fd, write_fd))
        return false;
    joined.stopping = false;
    joined.joiner = start_helper_thread([plan, write_fd, &joined] { join(plan, write_fd, joined); });
    return true;
}

void end_segments(JoinedSegments& joined) {
    joined.stopping = true;
    close_file(joined.read_fd);
    joined.read_fd = -1;
    {
        // The joiner waits for them; ending them lets it see `stopping` at once.
        std::lock_guard<std::mutex> hold(joined.running_lock);
        for (const ChildProcess* process : joined.running)
            process->kill_now();
    }
    if (joined.joiner.joinable())
        joined.joiner.join();
}
