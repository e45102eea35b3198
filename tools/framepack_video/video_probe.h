// What a video holds, as ffprobe tells: a picture, sound, and how long it
// lasts (for the status line's estimate).
#pragma once

#include "video_options.h"

struct VideoContents {
    bool has_picture = false;
    bool has_sound = false;
    double duration_seconds = 0;  // 0 when unknown
    bool whole_picture_rate = false;  // frames at a whole number a second, which segments can meet exactly
    long picture_rate = 0;            // that number
    double picture_start = 0;         // the first frame's time on the video's own clock
};

// False, reported, when ffprobe is missing or cannot read the video.
bool probe_video(const VideoOptions& options, VideoContents& contents);
