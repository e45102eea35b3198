// The ffmpegs of a run: the probe, the sound's (measured first for its
// loudness, dithered here) and the picture's, one process or segments at
// once; and, once the frame loop is done, what each one's end means for
// the run.
#pragma once

#include <cstdint>
#include <memory>

#include "conversion_run.h"
#include "platform/child_process.h"
#include "segments.h"
#include "side_data.h"
#include "sound_dither.h"
#include "video_options.h"
#include "video_plan.h"
#include "video_probe.h"

// How a run ended, for main's exit status: whole, cut short by the video's
// end before LAST (the records kept), failed, or interrupted.
enum class RunEnd { complete, too_short, failed, interrupted };

// The ffmpegs of a run and what the probe found.
struct Decoders {
    VideoContents contents;
    ChildProcess picture, sound;
    std::unique_ptr<DitheredSound> dithered_sound;  // the side data, when it is the video's sound
    JoinedSegments segments;
    bool segmented = false, started = false;
};

// The probe, which completes the plan (a still picture, a name to take as
// it is), then the sound's ffmpeg and the picture's, in segments where
// they give the same frames; `started` says whether the picture has a
// decoder.  Failures are said.
void start_decoders(const VideoOptions& options, VideoPlan& plan, Decoders& decoders, SideData& side);

// The picture's ffmpeg waited for when its picture ended, stopped when the
// run no longer needs it; then what each ffmpeg's end means is said.
// `side_failed`: the side data failed on the way.
RunEnd end_decoders(const VideoOptions& options, const VideoPlan& plan, Decoders& decoders, const ConversionResult& loop,
                    bool side_failed);
