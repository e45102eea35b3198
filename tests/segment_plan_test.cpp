// Show that the segments' plan keeps one process's frames: every segment
// starts on a grid step that is whole in microseconds and in the picture's
// time base, after a key frame whose next frame is already on the grid,
// the segments tile the part with no frame twice or missing, and --last and
// --duration end the plan where the run ends.  And that the processes at
// once fit the memory: within three times ffmpeg alone, fewer on a machine
// with little free, segments shorter when their frames would take much.
// (That the frames are then byte for byte one process's is shown with
// ffmpeg itself, in video_run_test.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ffmpeg_commands.h"
#include "frame_format.h"
#include "segment_plan.h"
#include "platform/memory.h"

namespace {

constexpr std::uint64_t MIB = 1 << 20;

struct Clip {
    long rate = 30;            // frames a second
    double seconds = 120;
    int key_every = 250;       // frames
    long time_base_den = 15360;
    int width = 1920, height = 1080;
    double start = 0;          // the picture's and the file's first time
};

VideoContents contents_of(const Clip& clip) {
    VideoContents contents;
    contents.has_picture = true;
    contents.duration_seconds = clip.seconds;
    contents.whole_picture_rate = true;
    contents.picture_rate = clip.rate;
    contents.picture_start = contents.file_start = clip.start;
    contents.picture_width = clip.width;
    contents.picture_height = clip.height;
    contents.pixel_format = "yuv420p";
    contents.time_base_den = clip.time_base_den;
    contents.format_name = "mov,mp4,m4a,3gp,3g2,mj2";
    const auto frames = static_cast<long>(std::llround(clip.seconds * static_cast<double>(clip.rate)));
    for (long i = 0; i < frames; ++i) {
        // The times as ffprobe prints them: to the microsecond.
        const double t = std::round((clip.start + static_cast<double>(i) / static_cast<double>(clip.rate)) * 1e6) / 1e6;
        contents.picture_times.push_back(t);
        if (i % clip.key_every == 0)
            contents.key_frame_times.push_back(t);
    }
    return contents;
}

VideoOptions options_at(long fps) {
    VideoOptions options;
    options.fps = static_cast<double>(fps);
    options.fps_text = std::to_string(fps);
    return options;
}

const Machine FIFTEEN_CORES{15, 0};

double near_whole(double x) { return std::fabs(x - std::round(x)); }

TEST(SegmentPlan, SegmentsTileThePartOnWholeStepsAfterKeyFrames) {
    const struct {
        const char* what;
        Clip clip;
        long fps;
        std::vector<std::string> extra;  // --start, --duration, --last
        std::int64_t frames;             // the run's, as one process gives them
    } cases[] = {
        {"30 fps in, 25 out, an MP4's time base", {}, 25, {}, 3000},
        {"30 fps in and out", {}, 30, {}, 3600},
        {"25 fps in, 30 out, key frames every 2 s", {25, 60, 50, 1000}, 30, {}, 1800},
        {"a time base of 90 kHz, 24 fps in", {24, 90, 240, 90000}, 25, {}, 2250},
        {"no time base known: whole seconds", {30, 60, 90, 0}, 25, {}, 1500},
        {"a file that starts at 1.4 s", {30, 80, 60, 90000, 1920, 1080, 1.4}, 25, {}, 2000},
        {"--start on a frame, --duration", {}, 25, {"start", "12.5", "duration", "61"}, 1525},
        {"--last", {}, 25, {"last", "1999"}, 2000},
        {"--duration that ends between two grid points", {}, 25, {"duration", "61.01"}, 1526},
        {"--duration and --last, --last first", {}, 25, {"start", "2", "duration", "61", "last", "999"}, 1000},
        {"--duration and --last, --duration first", {}, 25, {"start", "2", "duration", "30", "last", "999"}, 750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VideoOptions options = options_at(c.fps);
        for (std::size_t i = 0; i + 1 < c.extra.size(); i += 2) {
            if (c.extra[i] == "start")
                options.start = c.extra[i + 1];
            if (c.extra[i] == "duration")
                options.duration = c.extra[i + 1];
            if (c.extra[i] == "last")
                options.last_frame = std::atoi(c.extra[i + 1].c_str());
        }
        const VideoContents contents = contents_of(c.clip);
        ASSERT_TRUE(segments_fit(options, contents));
        const SegmentPlan plan = plan_segments(options, contents, FIFTEEN_CORES);
        ASSERT_GE(plan.segments.size(), 2u);
        ASSERT_GE(plan.jobs, 2u);
        const double start = options.start.empty() ? 0 : seconds_of(options.start);
        const double grid_start = c.clip.start + start;
        EXPECT_EQ(plan.segments.front().grid_start, seconds_text(grid_start));
        std::int64_t frames = 0;
        for (std::size_t i = 0; i < plan.segments.size(); ++i) {
            SCOPED_TRACE("segment " + std::to_string(i));
            const DecoderPart& segment = plan.segments[i];
            const double from = seconds_of(segment.grid_start);
            const double shift = from - grid_start;
            // Whole steps, whole microseconds, whole ticks of the time base.
            EXPECT_LT(near_whole(shift * static_cast<double>(c.fps)), 1e-6);
            EXPECT_LT(near_whole(shift * 1e6), 1e-3);
            const double base = c.clip.time_base_den > 0 ? static_cast<double>(c.clip.time_base_den) : 1;
            EXPECT_LT(near_whole(shift * base), 1e-4);
            if (i > 0) {
                // It decodes from a key frame just before its seek, and the
                // first frame it keeps rounds onto its grid at or before its
                // first point.
                const double seek = seconds_of(segment.seek) + c.clip.start;
                const double half_frame = 0.5 / static_cast<double>(c.clip.rate);
                bool after_key = false;
                for (double key : contents.key_frame_times)
                    after_key = after_key || std::fabs(seek - half_frame - key) < 1e-6;
                EXPECT_TRUE(after_key) << "seeks to " << seek;
                double kept = 0;
                for (double t : contents.picture_times)
                    if (t >= seek) {
                        kept = t;
                        break;
                    }
                const auto fps = static_cast<double>(c.fps);
                EXPECT_LE(std::llround(kept * fps), std::llround(from * fps));
                EXPECT_LT(from - kept, 1.0) << "a long lead-in decoded twice";
            }
            ASSERT_TRUE(segment.last_frame || i + 1 == plan.segments.size());
            if (i + 1 < plan.segments.size()) {
                // Its frames end where the next one's begin, and it reads
                // on past that point, for the fps filter to see the frame
                // after its last.
                const double next = seconds_of(plan.segments[i + 1].grid_start);
                EXPECT_EQ(*segment.last_frame + 1, std::llround((next - from) * static_cast<double>(c.fps)));
                frames += *segment.last_frame + 1;
                EXPECT_GE(seconds_of(segment.seek) + c.clip.start + seconds_of(segment.bound), next + 0.5)
                    << "no lead-out past its last frame";
            } else {
                EXPECT_LT(frames, c.frames);
                // With --last or --duration, it ends by its count where the
                // run does; else at the end of the input.
                ASSERT_EQ(segment.last_frame.has_value(), options.last_frame || !options.duration.empty());
                if (segment.last_frame) {
                    frames += *segment.last_frame + 1;
                    EXPECT_EQ(frames, c.frames) << "the last segment ends where the run does";
                }
            }
            // The cores shared among the processes at once, each share
            // rounded up: at most a thread a process over the cores.
            EXPECT_LT(segment.threads * plan.jobs, 15 + plan.jobs) << segment.threads << " threads";
        }
        if (!options.duration.empty()) {
            // ffmpeg counts -t from the first frame it keeps, after the
            // seek: the last segment's is a bound past the part's end.
            const DecoderPart& last = plan.segments.back();
            const double part = static_cast<double>(c.frames) / static_cast<double>(c.fps);
            EXPECT_GT(seconds_of(last.seek) + seconds_of(last.bound), start + part + 0.5);
        }
    }
}

TEST(SegmentPlan, WithoutKeyFramesKnownEachSegmentSeeksASecondBefore) {
    VideoContents contents = contents_of(Clip{});
    contents.key_frame_times.clear();
    const SegmentPlan plan = plan_segments(options_at(25), contents, FIFTEEN_CORES);
    ASSERT_GE(plan.segments.size(), 2u);
    for (std::size_t i = 1; i < plan.segments.size(); ++i) {
        const DecoderPart& segment = plan.segments[i];
        // The frame shown at its first point may be up to half a second
        // before it: the seek is a second before.
        EXPECT_NEAR(seconds_of(segment.grid_start) - seconds_of(segment.seek), 1.0, 1e-6) << "segment " << i;
    }
}

TEST(SegmentPlan, ProcessesAtOnceFitTheMemory) {
    const struct {
        const char* what;
        int width, height;
        Machine machine;
        unsigned fewest_jobs, most_jobs;
    } cases[] = {
        {"1080p on 15 cores", 1920, 1080, FIFTEEN_CORES, 2, 5},
        {"4K on 15 cores", 3840, 2160, FIFTEEN_CORES, 3, 5},
        {"1080p on 64 cores", 1920, 1080, {64, 0}, 2, 21},
        {"4K on 64 cores", 3840, 2160, {64, 0}, 3, 21},
        {"4K on 15 cores with 1 GiB free", 3840, 2160, {15, 1024 * MIB}, 1, 2},
        {"1080p on 15 cores with 200 MiB free", 1920, 1080, {15, 200 * MIB}, 1, 1},
        {"1080p on 4 cores", 1920, 1080, {4, 0}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clip clip;
        clip.width = c.width;
        clip.height = c.height;
        const VideoContents contents = contents_of(clip);
        const SegmentPlan plan = plan_segments(options_at(25), contents, c.machine);
        EXPECT_GE(plan.jobs, c.fewest_jobs);
        EXPECT_LE(plan.jobs, c.most_jobs);
        const unsigned threads = plan.segments.front().threads;
        EXPECT_LT(plan.jobs * threads, c.machine.cores + plan.jobs);
        EXPECT_LE(plan.jobs * segment_decoder_memory(contents, threads),
                  3 * lone_decoder_memory(contents, c.machine.cores));
        if (c.machine.available_memory > 0 && plan.jobs > 1) {
            EXPECT_LE(plan.jobs * segment_decoder_memory(contents, threads), c.machine.available_memory);
        }
    }
}

TEST(SegmentPlan, SegmentsAreShorterWhereTheirFramesWouldTakeMuch) {
    const std::size_t frame_bytes = ROW_SAMPLES * PACKED_ROWS;
    for (long fps : {25L, 250L, 1000L}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        const SegmentPlan plan = plan_segments(options_at(fps), contents_of(Clip{}), FIFTEEN_CORES);
        ASSERT_GE(plan.segments.size(), 2u);
        for (std::size_t i = 0; i + 1 < plan.segments.size(); ++i) {
            const auto bytes = static_cast<std::size_t>(*plan.segments[i].last_frame + 1) * frame_bytes;
            // 8 MiB, or the shortest segment of a second, and a key frame's
            // distance beyond where key frames are far apart.
            EXPECT_LE(bytes, std::max<std::size_t>(8 * MIB, static_cast<std::size_t>(fps) * frame_bytes) +
                                 static_cast<std::size_t>(fps * 250 / 30) * frame_bytes)
                << "segment " << i;
        }
    }
}

}  // namespace
