// The plan of a picture decoded in time segments by ffmpeg processes that
// run at once: whether segments give the frames one process gives, where
// each segment decodes from and where its frames start, and how many
// processes run at once with how many decoding threads each.  Made from the
// probe and the machine alone, so that it is the same every run and can be
// tested without ffmpeg.
//
// Exactness: ffmpeg's fps filter rounds each frame's time to its grid from
// its start time, which it takes in microseconds and in the picture's time
// base.  A segment's grid starts a whole number of grid steps after the
// run's that is also whole in microseconds and in that time base, so that
// every frame time rounds as in one process; and each segment decodes from
// a key frame whose next frame is on the grid before the segment's first
// point, so that the frame one process shows there is among its own.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder_memory.h"
#include "video_contents.h"
#include "video_options.h"
#include "video_plan.h"
#include "platform/memory.h"

// What the choice of processes and threads depends on.
struct Machine {
    unsigned cores = 1;
    std::uint64_t available_memory = 0;  // bytes; 0 when unknown
};

struct SegmentPlan {
    // Each segment's part: where it seeks, where its grid starts, how
    // long it decodes, how many frames it gives (all but the last), and
    // its decoding threads.
    std::vector<DecoderPart> segments;
    std::vector<std::int32_t> first_frames;  // each segment's first frame, of the run's
    unsigned jobs = 1;  // segments decoded at once
};

// Whether the options leave segments possible, before the video is looked
// at: more than one process, a whole --fps, no filters of the user's
// (which may depend on the time).
bool options_allow_segments(const VideoOptions& options);
// Whether segments may help here, before the picture's frame times are
// looked at: options that allow them, a known duration, a source at a
// whole frame rate, a picture that starts with the file, a start on a
// frame, and a part long enough.
bool segments_may_fit(const VideoOptions& options, const VideoContents& contents);
// Whether they give the frames one process gives, byte for byte, by the
// picture's frame times (PictureTimesProbe): no gap between two frames as
// long as half a lead-in, so that a segment that seeks between key frames
// has the frame before its first grid point to choose from.
bool segments_fit(const VideoOptions& options, const VideoContents& contents);

// The segments of a run that segments_fit.  Fewer than two segments, or
// jobs below two, mean that one process does better.
SegmentPlan plan_segments(const VideoOptions& options, const VideoContents& contents, const Machine& machine);

// What replaces segment `failed` when its ffmpeg fails at a decoding error
// (a later one, or the first where it seeks), having given `frames_given`
// frames: the rest of the run in one process, from the start of the
// segment before (which decoded from there) or the file's start, its
// frames up to those given dropped.  One process's frames, to the end.
DecoderPart rest_of_run(const SegmentPlan& plan, std::size_t failed, std::int64_t frames_given);

