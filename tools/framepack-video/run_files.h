// The files of a framepack-video run, opened in their order before any
// decoder starts: the video looked at, the side data, the frame file
// checked and locked, then a piped video copied beside it.
#pragma once

#include "frame_file.h"
#include "side_data.h"
#include "video_input.h"
#include "video_options.h"
#include "video_plan.h"

// The files of a run: the video, the side data, the frame file's writer,
// and the copy of a piped video.
struct RunFiles {
    VideoFile video;
    PipedVideo piped;
    SideData side;
    FrameFileWriter writer;
};

enum class Opened { ready, failed, interrupted };

// A wrong name fails at once, before anything is cut; the plan is given
// the name ffmpeg reads.
Opened open_run_files(const VideoOptions& options, VideoPlan& plan, RunFiles& files);
