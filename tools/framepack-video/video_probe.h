// Asking ffprobe what a video holds (video_contents.h).
#pragma once

#include "platform/child_process.h"
#include "video_contents.h"
#include "video_options.h"
#include "video_plan.h"

// Whether the picture is an animated WebP, which ffmpeg takes for a still
// and cannot decode (looped, it would try for ever): its VP8X chunk says so.
bool is_animated_webp(const VideoPlan& plan, const VideoContents& contents);

// False, reported, when ffprobe is missing or cannot read the video.
bool probe_video(const VideoOptions& options, const VideoPlan& plan, VideoContents& contents);

// The times of the picture's frames, from the container (for the segments
// to be checked against and planned on).  Started beside probe_video, since
// it reads the whole file: finish() gives the times, false, with nothing
// reported, when ffprobe cannot tell them (the run then uses one process).
// A probe not finished is stopped when it goes out of scope.
class PictureTimesProbe {
public:
    void start(const VideoPlan& plan);
    bool finish(VideoContents& contents);

private:
    ChildProcess ffprobe_;
    bool started_ = false;
};
