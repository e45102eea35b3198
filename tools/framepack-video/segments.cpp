// Running the segments: up to `jobs` ffmpeg processes at once, each read by
// a thread of its own into memory as its frames come, and a joiner thread
// that hands the first segment's frames on to the frame loop's pipe as they
// come, the others' once they are first.  A new segment starts as soon as
// one ends, whatever the frame loop is doing, and at most two rounds of
// segments are ahead of the one handed on: memory is bounded by the
// segments at once, whatever the length of the video.
#include "segments.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "ffmpeg_commands.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/input_file.h"
#include "platform/pipes.h"
#include "platform/threads.h"

// What the joiner, the segments' readers and the frame loop's thread
// share: whether the joiner is to stop, and a word when something changed
// (a segment's output came or ended, or the run ends); the same word for
// a joiner that waits for a segment's process without the lock (a process
// that closed its output and stays must not keep the run from ending); and
// how the segments ended.
struct JoinedSegments::Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    std::atomic<bool> ending{false};
    std::string failure;
    bool ffmpeg_missing = false;
};

namespace {

using Shared = JoinedSegments::Shared;

// What the joiner hands on between two looks at the segments: the frame
// loop takes it in a few milliseconds, so a segment that ended is followed
// by the next one at once.
constexpr std::size_t HANDED_AT_ONCE = 256 * 1024;
// Segments started ahead of the one handed on, in rounds of `jobs`.
constexpr std::size_t ROUNDS_AHEAD = 2;
// How often a later segment whose output ended is looked at, until its
// process is gone: as often as a wait for a child looks.
constexpr auto REAP_SLICE = std::chrono::milliseconds(WAIT_SLICE_MILLISECONDS);

struct Segment {
    ChildProcess process;
    std::thread reader;
    // Under the shared lock: what the segment sent and the joiner has
    // not taken yet, and whether its output ended.
    std::string frames;
    bool output_ended = false;
    bool reaped = false;  // the joiner's own: its process waited for
};

// The reader: the segment's frames into its buffer as they come.  (A
// helper thread: no signal cuts its reads short.)
void read_segment(Segment& segment, Shared& joined) {
    std::string chunk(INPUT_BUFFER_SIZE, '\0');
    for (;;) {
        const long long got = read_some(segment.process.stdout_fd(), &chunk[0], chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        std::lock_guard<std::mutex> hold(joined.lock);
        if (got > 0) {
            segment.frames.append(chunk, 0, static_cast<std::size_t>(got));
        } else {
            segment.output_ended = true;
        }
        joined.changed.notify_all();
        if (got <= 0)
            return;
    }
}

class Joiner {
public:
    Joiner(const SegmentPlan& plan, int write_fd, Shared& joined)
        : plan_(plan), write_fd_(write_fd), joined_(joined), segments_(plan.segments.size()) {}
    void run();

private:
    bool reap_ended(std::unique_lock<std::mutex>& hold);
    bool reap_first(std::unique_lock<std::mutex>& hold);
    bool reaped(Segment& segment, const ChildEnd& end);
    bool start_more(std::unique_lock<std::mutex>& hold);
    bool another_ended() const;
    void stop_all();

    const SegmentPlan& plan_;
    const int write_fd_;
    Shared& joined_;
    std::vector<std::unique_ptr<Segment>> segments_;
    std::size_t front_ = 0;    // the segment whose frames are handed on now
    std::size_t started_ = 0;  // segments started so far
    unsigned running_ = 0;     // started and not waited for
};

// Takes the end of each process whose output ended and that is gone now,
// without waiting, so that others can start; false when one failed.
bool Joiner::reap_ended(std::unique_lock<std::mutex>& hold) {
    for (std::size_t i = front_; i < started_; ++i) {
        Segment& segment = *segments_[i];
        if (!segment.output_ended || segment.reaped)
            continue;
        hold.unlock();
        if (segment.reader.joinable())
            segment.reader.join();  // it has seen its output end
        const std::optional<ChildEnd> end = segment.process.try_wait();
        hold.lock();
        if (end && !reaped(segment, *end))
            return false;
    }
    return true;
}

// Waits for the first segment's process, once all it sent is handed on:
// whether it succeeded decides whether its frames stand.  The run's end
// ends the wait (a process that closed its output and stays).
bool Joiner::reap_first(std::unique_lock<std::mutex>& hold) {
    Segment& first = *segments_[front_];
    hold.unlock();
    if (first.reader.joinable())
        first.reader.join();
    const ChildEnd end = first.process.wait(&joined_.ending);
    hold.lock();
    return !joined_.stopping && reaped(first, end);
}

bool Joiner::reaped(Segment& segment, const ChildEnd& end) {
    segment.reaped = true;
    --running_;
    if (end.outcome != ChildOutcome::succeeded) {
        joined_.failure = segment.process.failure_line(end);
        return false;
    }
    return true;
}

bool Joiner::start_more(std::unique_lock<std::mutex>& hold) {
    while (running_ < plan_.jobs && started_ < segments_.size() && started_ - front_ < ROUNDS_AHEAD * plan_.jobs) {
        hold.unlock();
        auto segment = std::make_unique<Segment>();
        ChildPipes pipes;
        pipes.from_stdout = pipes.collect_stderr = true;
        const ChildStart started = segment->process.start(picture_command(plan_.segments[started_]), pipes);
        if (started == ChildStart::started) {
            Segment& running = *segment;
            Shared& joined = joined_;
            segment->reader = start_helper_thread([&running, &joined] { read_segment(running, joined); });
        }
        hold.lock();
        if (started != ChildStart::started) {
            joined_.ffmpeg_missing = started == ChildStart::not_found;
            joined_.failure = joined_.ffmpeg_missing ? "" : "cannot start ffmpeg";
            return false;
        }
        segments_[started_++] = std::move(segment);
        ++running_;
    }
    return true;
}

bool Joiner::another_ended() const {
    for (std::size_t i = front_ + 1; i < started_; ++i)
        if (segments_[i]->output_ended && !segments_[i]->reaped)
            return true;
    return false;
}

// The bytes of one frame as ffmpeg's PGM encoder writes it ("P5\nW H\nMAX\n"
// and the samples), read from the start of the first: 0 until its header
// is whole, 1 (any byte a boundary) for what is not PGM.
std::size_t pgm_frame_bytes(const std::string& start) {
    if (start.size() < 2)
        return 0;
    if (start.compare(0, 2, "P5") != 0)
        return 1;
    int width = 0, height = 0, most = 0, header = 0;
    const std::string text = start.substr(0, std::min<std::size_t>(start.size(), 64));
    if (std::sscanf(text.c_str(), "P5 %d %d %d%n", &width, &height, &most, &header) != 3 ||
        static_cast<std::size_t>(header) >= text.size())
        return text.size() < 64 ? 0 : 1;
    if (width <= 0 || height <= 0 || most <= 0)
        return 1;
    return static_cast<std::size_t>(header + 1) + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                                      (most > 255 ? 2 : 1);
}

// Hands the segments on in order, whole frames at a time, so that the frame
// loop never sees half a frame when a segment fails or the run stops.
void Joiner::run() {
    std::string handing;  // the first segment's frames, handed on up to `handed`
    std::size_t handed = 0, frame_bytes = 0;
    std::unique_lock<std::mutex> hold(joined_.lock);
    while (!joined_.stopping && front_ < segments_.size()) {
        if (!reap_ended(hold) || !start_more(hold))
            break;
        Segment& first = *segments_[front_];
        if (!first.frames.empty()) {
            handing.erase(0, handed);  // less than a frame is left there
            handed = 0;
            handing += first.frames;
            first.frames.clear();
            if (frame_bytes == 0)
                frame_bytes = pgm_frame_bytes(handing);
            continue;
        }
        const std::size_t waiting = handing.size() - handed;
        std::size_t whole = frame_bytes == 0 ? 0 : waiting / frame_bytes * frame_bytes;
        if (first.reaped)
            whole = waiting;  // all it gave, whatever it is
        if (whole > 0) {
            const std::size_t unit = std::max<std::size_t>(frame_bytes, 1);
            const std::size_t size = std::min(whole, std::max<std::size_t>(1, HANDED_AT_ONCE / unit) * unit);
            hold.unlock();
            const bool written = write_fully(write_fd_, handing.data() + handed, size, WhenInterrupted::write_on);
            hold.lock();
            if (!written)
                break;  // the frame loop is done with the frames
            handed += size;
        } else if (first.reaped) {
            handing.clear();
            handed = 0;
            segments_[front_++].reset();
        } else if (first.output_ended) {
            if (!reap_first(hold))
                break;
        } else {
            const auto first_moved = [&] { return joined_.stopping || !first.frames.empty() || first.output_ended; };
            // A later segment that ended is looked at again a slice later,
            // until its process is gone and the next can start.
            if (another_ended())
                joined_.changed.wait_for(hold, REAP_SLICE, first_moved);
            else
                joined_.changed.wait(hold, [&] { return first_moved() || another_ended(); });
        }
    }
    joined_.stopping = true;
    hold.unlock();
    stop_all();
    close_file(write_fd_);
}

void Joiner::stop_all() {
    for (std::size_t i = front_; i < started_; ++i)
        if (segments_[i] && !segments_[i]->reaped)
            segments_[i]->process.kill_now();  // its reader sees the end of its output
    for (std::size_t i = front_; i < started_; ++i) {
        if (segments_[i] && segments_[i]->reader.joinable())
            segments_[i]->reader.join();
        segments_[i].reset();  // and its process is waited for
    }
}

}  // namespace

JoinedSegments::JoinedSegments() : shared_(std::make_unique<Shared>()) {}

JoinedSegments::~JoinedSegments() { end(); }

bool JoinedSegments::start(const SegmentPlan& plan) {
    int write_fd = -1;
    if (!open_pipe(read_fd_, write_fd))
        return false;
    Shared& shared = *shared_;
    shared.stopping = false;
    shared.ending = false;
    joiner_ = start_helper_thread([plan, write_fd, &shared] { Joiner(plan, write_fd, shared).run(); });
    return true;
}

void JoinedSegments::end() {
    shared_->ending = true;
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->stopping = true;
        shared_->changed.notify_all();
    }
    // A joiner waiting on the pipe sees it closed.
    if (read_fd_ >= 0)
        close_file(read_fd_);
    read_fd_ = -1;
    if (joiner_.joinable())
        joiner_.join();
}

const std::string& JoinedSegments::failure() const { return shared_->failure; }

bool JoinedSegments::ffmpeg_missing() const { return shared_->ffmpeg_missing; }
