// What one ffmpeg decoding a picture holds in memory, as a model fitted to
// ffmpeg 5.1 decoding H.264: for the segments' plan (segment_plan.h) to keep
// the processes at once within the memory.
#pragma once

#include <cstdint>

#include "video_contents.h"

// The picture's size, 1080p when ffprobe does not tell.
struct PictureSize {
    double width, height;
};
PictureSize picture_size(const VideoContents& contents);

// About how much memory one ffmpeg that decodes this picture with
// `threads` threads holds (an upper estimate), and ffmpeg decoding it
// alone, with threads of its own choice (a lower one): the processes at
// once are as many as keep the first, summed, within three times the second.
std::uint64_t segment_decoder_memory(const VideoContents& contents, unsigned threads);
std::uint64_t lone_decoder_memory(const VideoContents& contents, unsigned cores);
