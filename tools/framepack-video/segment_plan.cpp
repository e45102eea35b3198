// Planning the segments: the grid steps they may start on, the key frames
// they start after, their number (a whole number of rounds of the
// processes at once), and the processes and threads that the cores and the
// memory allow (by the decoders' memory model, decoder_memory.h).
#include "segment_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "ffmpeg_commands.h"
#include "frame_format.h"
#include "platform/memory.h"

namespace {

// A segment is about this long, or half a round of the processes at once
// where the part is long: long enough that a process's start (about as
// much work as a second of 1080p) costs little, short enough that the
// frame loop has the first frames early and the last segments, whose
// frames wait for it, are short.  Segments are used for a part longer than
// the shortest.
constexpr double SEGMENT_SECONDS = 20;
constexpr double ROUNDS_WANTED = 2;
constexpr double SHORTEST_PART_SECONDS = 10;
// What a segment's frames may take in memory while they wait their turn:
// segments are shorter at high rates and for large frames.
constexpr double SEGMENT_FRAME_BYTES = 8.0 * 1024 * 1024;
// Where no key frames are known, a segment seeks LEAD_IN_SECONDS before
// its first grid point and decodes from the key frame before that.
// The longest gap between two frames that still leaves a frame in every
// lead-in, with room for rounding.
constexpr double LONGEST_GAP_SECONDS = LEAD_IN_SECONDS / 2;
// Grid steps between a segment's first kept frame and its first point
// beyond the nearest: room for a first point that ffmpeg rounds otherwise.
constexpr std::int64_t GRID_MARGIN = 1;
// No segment shorter than this: a process's start would cost more than it
// saves.
constexpr double SHORTEST_SEGMENT_SECONDS = 1;
// A decoder with fewer threads is slow to give its first frames, and its
// program's memory is spent on little work.
constexpr unsigned FEWEST_THREADS_A_SEGMENT = 3;
// Nor more than this: measured, a decoder of four threads gives its frames
// as fast as one of eight, in less memory.
constexpr unsigned MOST_THREADS_A_SEGMENT = 4;
// The memory of the run's processes summed, at most this many times that
// of one ffmpeg decoding the picture alone.
constexpr std::uint64_t MEMORY_OF_LONE_DECODERS = 3;
// Of the memory the system has free, the share the segments may take.
constexpr double SHARE_OF_FREE_MEMORY = 0.75;

// The sound's ffmpeg and this program, beside the segments.
constexpr std::uint64_t SOUND_AND_FRAME_LOOP_BYTES = 80ull << 20;

// Bytes of one frame that ffmpeg sends us: the screen's width and rows,
// or with --at auto the whole cover-scaled picture.
double sent_frame_bytes(const VideoOptions& options, const VideoContents& contents) {
    double rows = SCREEN_ROWS;
    if (options.at_auto) {
        const PictureSize size = picture_size(contents);
        rows = std::max(rows, std::ceil(SCREEN_WIDTH * size.height / size.width));
    }
    return static_cast<double>(SCREEN_WIDTH) * rows;
}

// The grid point, in steps from the video's time 0, where the fps filter
// starts for a start time given as seconds_text gives it: in whole
// microseconds, rounded to the nearest step.
std::int64_t grid_point(double seconds, long fps) {
    const auto microseconds = static_cast<std::int64_t>(seconds_of(seconds_text(seconds)) * 1e6);
    return (microseconds * fps + 500000) / 1000000;
}

// The grid steps a segment may start on, counted from the run's first: a
// whole number of microseconds and of the picture's time base (a whole
// second where the time base is not known).
std::int64_t segment_step(std::int64_t fps, std::int64_t time_base_den) {
    if (time_base_den <= 0)
        return fps;
    return std::lcm(fps / std::gcd(fps, std::int64_t{1000000}), fps / std::gcd(fps, time_base_den));
}

// The time of grid point `point` on the video's clock, as whole steps
// after the run's first grid point (at `grid_start`, numbered `first`), so
// that the fps filter of each segment rounds as the run's does.
double point_seconds(std::int64_t point, double grid_start, std::int64_t first, long fps) {
    return grid_start + static_cast<double>(point - first) / static_cast<double>(fps);
}

struct Boundary {
    std::int64_t from = 0;  // the segment's first grid point, in steps from the video's time 0
    double seek = 0;        // where it starts decoding, seconds after the file's start
};

// The first grid point on the segments' steps at or after `at`.
std::int64_t step_at_or_after(std::int64_t at, std::int64_t first, std::int64_t step) {
    return at <= first ? first : first + (at - first + step - 1) / step * step;
}

// Where a segment can start after each key frame: it seeks just past the
// key frame (half a frame on, so that the seek finds that one and not the
// one before, whatever the rounding of its time), decodes from there, and
// keeps the frames from the seek point on; its grid starts at the first
// step where the first frame it keeps is already on the grid.
std::vector<Boundary> after_key_frames(const VideoContents& contents, long fps, std::int64_t first, std::int64_t step) {
    const double half_frame = 0.5 / static_cast<double>(contents.picture_rate);
    std::vector<Boundary> after;
    for (double key : contents.key_frame_times) {
        const double seek = key + half_frame;
        const auto kept = std::lower_bound(contents.picture_times.begin(), contents.picture_times.end(), seek);
        if (kept == contents.picture_times.end())
            break;
        // The fps filter puts a frame on the nearest grid point: at most the
        // one after the point below it.  The frames between the key frame
        // and the first point are decoded twice, a step or so.
        const auto on_grid = static_cast<std::int64_t>(std::floor(*kept * static_cast<double>(fps))) + 1 + GRID_MARGIN;
        after.push_back({step_at_or_after(on_grid, first, step), seek - contents.file_start});
    }
    return after;
}

// `count` segments of about the same length from `first`, `length` grid
// points in all, each after a key frame (or a lead-in before its first
// point, without key frames known); fewer where key frames are far apart.
std::vector<Boundary> plan_boundaries(const VideoContents& contents, long fps, double grid_start, double start,
                                      std::int64_t length, std::size_t count, std::int64_t step) {
    const std::int64_t first = grid_point(grid_start, fps);
    std::vector<Boundary> boundaries = {{first, std::max(0.0, start - LEAD_IN_SECONDS)}};
    const auto shortest = static_cast<std::int64_t>(std::llround(SHORTEST_SEGMENT_SECONDS * static_cast<double>(fps)));
    const std::vector<Boundary> candidates = after_key_frames(contents, fps, first, step);
    std::size_t next = 0;
    for (std::size_t i = 1; i < count; ++i) {
        // What is left shared among the segments left: a segment that came
        // out long or short for want of a key frame is made up by the next.
        const std::int64_t from = boundaries.back().from;
        const std::int64_t wanted =
            from + (first + length - from) / static_cast<std::int64_t>(count - i + 1);
        Boundary chosen;
        if (contents.key_frame_times.empty()) {
            chosen.from = step_at_or_after(wanted, first, step);
            chosen.seek = point_seconds(chosen.from, grid_start, first, fps) - contents.file_start - LEAD_IN_SECONDS;
        } else {
            // The candidate nearest the point wanted.
            while (next + 1 < candidates.size() &&
                   std::llabs(candidates[next + 1].from - wanted) <= std::llabs(candidates[next].from - wanted))
                ++next;
            if (next >= candidates.size())
                break;
            chosen = candidates[next];
        }
        if (chosen.from < boundaries.back().from + shortest || chosen.from > first + length - shortest)
            continue;
        boundaries.push_back(chosen);
    }
    return boundaries;
}

// A decoder's share of the cores, rounded up: its threads wait on one
// another part of the time, and measured, four segments of four threads
// each on 15 cores took 0.91 of the time of four of three, in pairs, with
// the same frames.
unsigned threads_for(unsigned cores, unsigned jobs) {
    return std::clamp((cores + jobs - 1) / jobs, 1u, MOST_THREADS_A_SEGMENT);
}

// The most processes at once, each with its share of the cores (and at
// least a few of them), whose memory, with the sound's ffmpeg and this
// program, stays within three times that of ffmpeg decoding alone and
// within the memory free.
unsigned jobs_for(const VideoContents& contents, const Machine& machine) {
    const unsigned cores = std::max(1u, machine.cores);
    std::uint64_t budget = MEMORY_OF_LONE_DECODERS * lone_decoder_memory(contents, cores);
    if (machine.available_memory > 0)
        budget = std::min(budget, static_cast<std::uint64_t>(static_cast<double>(machine.available_memory) *
                                                              SHARE_OF_FREE_MEMORY));
    budget = budget > SOUND_AND_FRAME_LOOP_BYTES ? budget - SOUND_AND_FRAME_LOOP_BYTES : 0;
    unsigned jobs = std::max(1u, cores / FEWEST_THREADS_A_SEGMENT);
    while (jobs > 1 && jobs * segment_decoder_memory(contents, threads_for(cores, jobs)) > budget)
        --jobs;
    return jobs;
}

// How long each segment is, about.
double segment_seconds(const VideoOptions& options, const VideoContents& contents, double length, unsigned jobs) {
    const double by_rounds = std::max(SEGMENT_SECONDS, length / (jobs * ROUNDS_WANTED));
    const double by_memory = SEGMENT_FRAME_BYTES / (options.fps * sent_frame_bytes(options, contents));
    return std::max(SHORTEST_SEGMENT_SECONDS, std::min(by_rounds, by_memory));
}

}  // namespace

bool options_allow_segments(const VideoOptions& options) {
    return options.jobs != 1 && options.fps == std::floor(options.fps) && options.filter.empty();
}

bool segments_may_fit(const VideoOptions& options, const VideoContents& contents) {
    if (!options_allow_segments(options) || contents.duration_seconds <= 0 || !contents.whole_picture_rate ||
        !seeks_by_index(contents))
        return false;
    // Each segment seeks on the file's clock and takes its grid on the
    // picture's: the two must be one.
    if (std::fabs(contents.picture_start - contents.file_start) > 0.5 / static_cast<double>(contents.picture_rate))
        return false;
    const double start = start_seconds(options);
    // A start between two frames would put one process's grid elsewhere.
    const double frames_in = start * static_cast<double>(contents.picture_rate);
    if (std::fabs(frames_in - std::round(frames_in)) > 1e-6 ||
        !whole_in_time_base(contents.picture_start + start, contents))
        return false;
    return part_length(options, contents, start) > SHORTEST_PART_SECONDS;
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

SegmentPlan plan_segments(const VideoOptions& options, const VideoContents& contents, const Machine& machine) {
    SegmentPlan plan;
    const unsigned cores = std::max(1u, machine.cores);
    const auto fps = static_cast<long>(options.fps);
    const double start = start_seconds(options);
    const double length = part_length(options, contents, start);
    // (The whole run's own grid, from picture_grid_start, is where these start.)
    const double grid_start = contents.picture_start + start;
    unsigned jobs = options.jobs != 0 ? options.jobs : jobs_for(contents, machine);
    // A whole number of rounds of `jobs` segments.
    const double seconds = segment_seconds(options, contents, length, jobs);
    const auto rounds = static_cast<std::size_t>(std::max(1.0, std::ceil(length / (jobs * seconds))));
    const std::vector<Boundary> boundaries =
        plan_boundaries(contents, fps, grid_start, start, std::llround(length * static_cast<double>(fps)),
                        rounds * jobs, segment_step(fps, contents.time_base_den));
    const std::size_t count = boundaries.size();
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, count));
    // Each decoder a share of the cores: all of them each would hold a
    // thread's frames many times over.
    const unsigned threads = threads_for(cores, jobs);
    const std::int64_t first = boundaries.front().from;
    for (std::size_t i = 0; i < count; ++i) {
        // Segment i's frames are those one process gives from its grid
        // point on: the same grid, on the video's own clock.
        const Boundary& b = boundaries[i];
        const bool last = i + 1 == count;
        DecoderPart segment;
        segment.grid_start = seconds_text(point_seconds(b.from, grid_start, first, fps));
        segment.threads = threads;
        // A key frame after the file's start may not decode alone
        // (parameters given once, at the start): a decoding error ends a
        // segment that seeks, and the rest is decoded from the segment
        // before's start, or the file's.
        segment.stop_on_error = i > 0 || b.seek > 0;
        segment.seek = seconds_text(b.seek);
        if (last) {
            // ffmpeg counts -t from the first frame it keeps, not from the
            // seek: the duration is a bound with a lead-out, and the part's
            // frame count (--last, --duration) ends the segment.
            segment.bound =
                options.duration.empty() ? "" : seconds_text(start + length - b.seek + LEAD_IN_SECONDS);
            const std::optional<std::int32_t> last = last_frame_of_part(options);
            segment.last_frame =
                last ? std::optional<std::int32_t>(static_cast<std::int32_t>(first + *last - b.from)) : std::nullopt;
        } else {
            // Past the next one's first point, for the fps filter to see the
            // frame after this one's last: a bound only, -frames:v ends it.
            const double next_from = point_seconds(boundaries[i + 1].from, grid_start, first, fps);
            segment.bound = seconds_text(next_from - contents.file_start + LEAD_IN_SECONDS - b.seek);
            segment.last_frame = static_cast<std::int32_t>(boundaries[i + 1].from - b.from - 1);
        }
        plan.segments.push_back(segment);
        plan.first_frames.push_back(static_cast<std::int32_t>(b.from - first));
    }
    plan.jobs = jobs;
    return plan;
}

DecoderPart rest_of_run(const SegmentPlan& plan, std::size_t failed, std::int64_t frames_given) {
    // (The first segment, where it seeks, gives way to the file's start.)
    const DecoderPart before = failed == 0 ? from_file_start(plan.segments.front()) : plan.segments[failed - 1];
    const std::int64_t frames_before = failed == 0 ? 0 : plan.first_frames[failed] - plan.first_frames[failed - 1];
    const DecoderPart& last = plan.segments.back();
    DecoderPart rest;
    rest.seek = before.seek;
    rest.grid_start = before.grid_start;
    // The frames before the segment's, and those it gave, are dropped.
    rest.drop_frames = before.drop_frames + frames_before + frames_given;
    // The last segment's end, counted from the earlier seek.
    const auto seconds = [](const std::string& time) { return time.empty() ? 0.0 : seconds_of(time); };
    if (!last.bound.empty())
        rest.bound = seconds_text(seconds(last.bound) + seconds(last.seek) - seconds(before.seek));
    if (last.last_frame)
        rest.last_frame = static_cast<std::int32_t>(*last.last_frame + plan.first_frames.back() -
                                                    plan.first_frames[failed] - frames_given);
    return rest;
}
