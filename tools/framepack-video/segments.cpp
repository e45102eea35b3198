// Running the segments: up to `jobs` ffmpeg processes at once, each read by
// a thread of its own into whole frames in memory as they come, and a
// runner thread that starts and waits for the processes.  The frame loop
// takes the first segment's frames as they come, the others' once they are
// first.  A new segment starts as soon as one ends, whatever the frame
// loop is doing, and at most two rounds of segments are ahead of the one
// taken from: memory is bounded by the segments at once, whatever the
// length of the video.  A segment that seeks and fails (a key frame that
// does not decode alone ends it) is replaced by the rest of the run in one
// process, from the start of the segment before or the file's start.
#include "segments.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/child_process.h"
#include "platform/signals.h"
#include "platform/threads.h"

namespace {

// Segments started ahead of the one taken from, in rounds of `jobs`.
constexpr std::size_t ROUNDS_AHEAD = 2;
// How often a later segment whose output ended is looked at, until its
// process is gone, and how often the frame loop looks for an interrupt
// while it waits: as often as a wait for a child looks.
constexpr auto WAIT_SLICE = std::chrono::milliseconds(WAIT_SLICE_MILLISECONDS);

struct Segment {
    ChildProcess process;
    std::thread reader;
    std::int32_t first_frame = 0;             // the run's number of its first frame
    std::optional<std::int32_t> last_frame;   // of its own, when it has one
    // Under the shared lock: the frames read and not yet taken, whether
    // its output ended (and how, when inside a frame), and its process's end.
    std::deque<StreamPicture> frames;
    std::int64_t frames_read = 0;
    bool output_ended = false;
    StreamProblem problem;
    bool reaped = false;
    bool succeeded = false;
    bool rest = false;  // the rest of the run, in place of a segment that failed
};

}  // namespace

// What the runner, the segments' readers and the frame loop's thread
// share, under `lock`: the segments, the one the frame loop takes from,
// whether the run is stopping, and how the segments ended.  `changed` is
// the word when any of it changed; `ending` ends the runner's wait for a
// process that closed its output and stays.
struct JoinedSegments::SegmentQueue {
    std::mutex lock;
    std::condition_variable changed;
    SegmentPlan plan;
    JoinedSegments::CommandOf command_of;
    std::vector<std::unique_ptr<Segment>> segments;
    std::size_t front = 0;    // the segment the frame loop takes from
    std::size_t started = 0;  // segments started so far
    unsigned running = 0;     // started and not waited for
    bool stopping = false;
    std::atomic<bool> ending{false};
    std::string failure;
    std::optional<FfmpegStartFailure> start_failure;
    // What the segments that go on through decoding errors said, as one
    // process would have: the first segment (unless the rest decodes its
    // part again) and the rest.
    std::string first_errors, rest_errors;
    bool rest_from_first = false;
};

namespace {

using SegmentQueue = JoinedSegments::SegmentQueue;

// The reader: the segment's frames into memory, whole, as they come.  (A
// helper thread: no signal cuts its reads short.)
void read_segment(Segment& segment, SegmentQueue& joined) {
    FrameStreamReader stream(segment.process.stdout_fd());
    for (auto k = static_cast<std::int32_t>(segment.first_frame + segment.frames_read);; ++k) {
        StreamPicture picture;
        const bool begins = stream.frame_begins(k);
        const FrameRead read = begins ? stream.read_picture(k, picture) : FrameRead::cut;
        std::lock_guard<std::mutex> hold(joined.lock);
        if (read == FrameRead::whole) {
            segment.frames.push_back(std::move(picture));
            ++segment.frames_read;
        } else {
            segment.output_ended = true;
            segment.problem = stream.problem();
        }
        joined.changed.notify_all();
        if (read != FrameRead::whole)
            return;
    }
}

class SegmentScheduler {
public:
    explicit SegmentScheduler(SegmentQueue& joined) : joined_(joined) {}
    void run();

private:
    bool reap_ended(std::unique_lock<std::mutex>& hold);
    bool reap_front(std::unique_lock<std::mutex>& hold);
    bool reaped(std::unique_lock<std::mutex>& hold, std::size_t index, const ChildEnd& end);
    bool replace_with_rest(std::unique_lock<std::mutex>& hold, std::size_t failed);
    bool start_segment(std::unique_ptr<Segment>& segment, const DecoderPart& part);
    bool start_more(std::unique_lock<std::mutex>& hold);
    bool another_ended() const;
    bool all_reaped() const;

    SegmentQueue& joined_;
};

// Takes the end of each later process whose output ended and that is gone
// now, without waiting, so that others can start; false when one failed.
bool SegmentScheduler::reap_ended(std::unique_lock<std::mutex>& hold) {
    for (std::size_t i = joined_.front + 1; i < joined_.started; ++i) {
        Segment& segment = *joined_.segments[i];
        if (!segment.output_ended || segment.reaped)
            continue;
        hold.unlock();
        if (segment.reader.joinable())
            segment.reader.join();  // it has seen its output end
        const std::optional<ChildEnd> end = segment.process.try_wait();
        hold.lock();
        if (end && !reaped(hold, i, *end))
            return false;
    }
    return true;
}

// Waits for the first segment's process once its output ended: whether it
// succeeded decides whether its frames stand.  The frame loop goes on
// taking what it sent meanwhile, and the run's end ends the wait (a
// process that closed its output and stays).
bool SegmentScheduler::reap_front(std::unique_lock<std::mutex>& hold) {
    Segment& first = *joined_.segments[joined_.front];
    hold.unlock();
    if (first.reader.joinable())
        first.reader.join();
    const ChildEnd end = first.process.wait(&joined_.ending);
    hold.lock();
    return !joined_.stopping && reaped(hold, joined_.front, end);
}

bool SegmentScheduler::reaped(std::unique_lock<std::mutex>& hold, std::size_t index, const ChildEnd& end) {
    Segment& segment = *joined_.segments[index];
    segment.reaped = true;
    --joined_.running;
    segment.succeeded = end.outcome == ChildOutcome::succeeded;
    joined_.changed.notify_all();
    if (segment.succeeded) {
        if (index == 0 && !segment.rest)
            joined_.first_errors = segment.process.error_output();
        else if (segment.rest)
            joined_.rest_errors = segment.process.error_output();
        return true;
    }
    // A segment that stops at a decoding error gives way to the rest of the
    // run; the others' failures, and the rest's, are the run's.  (Once the
    // frame loop is done, no frame of a later one is wanted.)
    if (!segment.rest && joined_.plan.segments[index].stop_on_error)
        return joined_.stopping || replace_with_rest(hold, index);
    joined_.failure = ffmpeg_failure_line(segment.process, end);
    return false;
}

// Segment `failed` failed: it and every segment after it give way to the
// rest of the run in one process, which goes on after the frames it gave
// (decoded without an error, kept).
bool SegmentScheduler::replace_with_rest(std::unique_lock<std::mutex>& hold, std::size_t failed) {
    std::vector<std::unique_ptr<Segment>>& segments = joined_.segments;
    std::vector<std::unique_ptr<Segment>> dropped;
    for (std::size_t i = failed; i < joined_.started; ++i) {
        if (i > failed && !segments[i]->reaped)
            --joined_.running;
        dropped.push_back(std::move(segments[i]));
    }
    segments.resize(failed + 1);
    joined_.started = failed + 1;
    Segment& before = *dropped.front();
    auto rest = std::make_unique<Segment>();
    rest->rest = true;
    rest->first_frame = before.first_frame;
    rest->frames = std::move(before.frames);
    rest->frames_read = before.frames_read;
    const DecoderPart part = rest_of_run(joined_.plan, failed, before.frames_read);
    joined_.rest_from_first = failed <= 1;
    hold.unlock();
    for (std::size_t i = 1; i < dropped.size(); ++i)
        if (!dropped[i]->reaped)
            dropped[i]->process.kill_now();  // its reader sees the end of its output
    for (auto& segment : dropped)
        if (segment->reader.joinable())
            segment->reader.join();
    dropped.clear();  // and their processes are waited for
    const bool started = start_segment(rest, part);
    hold.lock();
    if (!started)
        return false;
    segments[failed] = std::move(rest);
    ++joined_.running;
    joined_.changed.notify_all();
    return true;
}

// Starts a segment's ffmpeg and its reader, without the lock.
bool SegmentScheduler::start_segment(std::unique_ptr<Segment>& segment, const DecoderPart& part) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    auto failure = launch_ffmpeg(segment->process, joined_.command_of(part), pipes);
    if (failure) {
        const std::lock_guard<std::mutex> hold(joined_.lock);
        joined_.start_failure = std::move(failure);
        return false;
    }
    Segment& running = *segment;
    SegmentQueue& joined = joined_;
    segment->reader = start_helper_thread([&running, &joined] { read_segment(running, joined); });
    return true;
}

bool SegmentScheduler::start_more(std::unique_lock<std::mutex>& hold) {
    const SegmentPlan& plan = joined_.plan;
    // (The segments' count, fewer once the rest of the run replaced them.)
    while (joined_.running < plan.jobs && joined_.started < joined_.segments.size() &&
           joined_.started - joined_.front < ROUNDS_AHEAD * plan.jobs) {
        const std::size_t i = joined_.started;
        hold.unlock();
        auto segment = std::make_unique<Segment>();
        segment->first_frame = i < plan.first_frames.size() ? plan.first_frames[i] : 0;
        segment->last_frame = plan.segments[i].last_frame;
        const bool started = start_segment(segment, plan.segments[i]);
        hold.lock();
        if (!started)
            return false;
        joined_.segments[joined_.started++] = std::move(segment);
        ++joined_.running;
        joined_.changed.notify_all();
    }
    return true;
}

bool SegmentScheduler::another_ended() const {
    for (std::size_t i = joined_.front + 1; i < joined_.started; ++i)
        if (joined_.segments[i]->output_ended && !joined_.segments[i]->reaped)
            return true;
    return false;
}

bool SegmentScheduler::all_reaped() const {
    if (joined_.started < joined_.segments.size())
        return false;
    for (std::size_t i = joined_.front; i < joined_.started; ++i)
        if (joined_.segments[i] && !joined_.segments[i]->reaped)
            return false;
    return true;
}

void SegmentScheduler::run() {
    std::unique_lock<std::mutex> hold(joined_.lock);
    bool failed = false;
    while (!joined_.stopping && !all_reaped()) {
        if (!reap_ended(hold) || !start_more(hold)) {
            failed = true;
            break;
        }
        Segment* first = joined_.front < joined_.started ? joined_.segments[joined_.front].get() : nullptr;
        if (first && first->output_ended && !first->reaped) {
            if (!reap_front(hold)) {
                failed = true;
                break;
            }
            continue;
        }
        // The frame loop moving on to the next segment, a segment's output
        // ending, the run's end.  A later segment that ended is looked at
        // again a slice later, until its process is gone and the next can start.
        const std::size_t front = joined_.front;
        const auto moved = [&] {
            if (joined_.stopping || joined_.front != front)
                return true;
            const Segment* first = front < joined_.started ? joined_.segments[front].get() : nullptr;
            return first && first->output_ended && !first->reaped;
        };
        if (another_ended())
            joined_.changed.wait_for(hold, WAIT_SLICE, moved);
        else
            joined_.changed.wait(hold, [&] { return moved() || another_ended(); });
    }
    // A failure ends the frame loop's frames; the segments still running
    // are stopped by end().
    if (failed)
        joined_.stopping = true;
    joined_.changed.notify_all();
}

// Whether segment `segment`, which succeeded, gave all the frames it was
// to give: a segment short of its count would shift every frame after it.
bool gave_its_frames(const Segment& segment, std::string& failure) {
    if (!segment.last_frame || segment.frames_read == *segment.last_frame + std::int64_t{1})
        return true;
    failure = "a segment from frame " + std::to_string(segment.first_frame) + " gave " +
              std::to_string(segment.frames_read) + " frames, not " + std::to_string(*segment.last_frame + 1);
    return false;
}

}  // namespace

JoinedSegments::JoinedSegments() : shared_(std::make_unique<SegmentQueue>()) {}

JoinedSegments::~JoinedSegments() { end(); }

void JoinedSegments::start(const SegmentPlan& plan, CommandOf command_of) {
    SegmentQueue& shared = *shared_;
    shared.plan = plan;
    shared.command_of = std::move(command_of);
    shared.segments.resize(plan.segments.size());
    runner_ = start_helper_thread([&shared] { SegmentScheduler(shared).run(); });
}

bool JoinedSegments::next_waiting_with_cores_to_spare() const {
    SegmentQueue& s = *shared_;
    const std::lock_guard<std::mutex> hold(s.lock);
    const Segment* first = s.front < s.started ? s.segments[s.front].get() : nullptr;
    return first && !first->frames.empty() && s.running < s.plan.jobs;
}

JoinedSegments::FrameOutcome JoinedSegments::next_frame(StreamPicture& picture, StreamProblem& problem) {
    SegmentQueue& s = *shared_;
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        if (s.front >= s.segments.size())
            return FrameOutcome::ended;
        Segment* first = s.front < s.started ? s.segments[s.front].get() : nullptr;
        if (first && !first->frames.empty()) {
            picture = std::move(first->frames.front());
            first->frames.pop_front();
            return FrameOutcome::frame;
        }
        if (first && first->reaped && first->succeeded) {
            if (!first->problem.empty()) {
                problem = first->problem;
                return FrameOutcome::cut;
            }
            const bool last = s.front + 1 == s.segments.size();
            if (!last && !gave_its_frames(*first, s.failure)) {
                s.stopping = true;
                s.changed.notify_all();
                return FrameOutcome::ended;
            }
            s.segments[s.front++].reset();
            s.changed.notify_all();
            continue;
        }
        if (s.stopping || (first && first->reaped))
            return FrameOutcome::ended;
        s.changed.wait_for(hold, WAIT_SLICE);
        if (interrupt_received() != 0)
            return FrameOutcome::interrupted;
    }
}

void JoinedSegments::end() {
    shared_->ending = true;
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->stopping = true;
        shared_->changed.notify_all();
    }
    if (runner_.joinable())
        runner_.join();
    // What is still running when the run ends first, or a segment failed.
    std::vector<std::unique_ptr<Segment>>& segments = shared_->segments;
    for (auto& segment : segments)
        if (segment && !segment->reaped)
            segment->process.kill_now();  // its reader sees the end of its output
    for (auto& segment : segments)
        if (segment && segment->reader.joinable())
            segment->reader.join();
    segments.clear();  // and their processes are waited for
}

const std::string& JoinedSegments::failure() const { return shared_->failure; }

const std::optional<FfmpegStartFailure>& JoinedSegments::start_failure() const { return shared_->start_failure; }

std::string JoinedSegments::decoding_errors() const {
    return (shared_->rest_from_first ? "" : shared_->first_errors) + shared_->rest_errors;
}
