// The ffmpeg and ffprobe commands of framepack-video, as argument vectors:
// the picture as binary PGM frames of 304x40, the sound as unsigned 8-bit
// mono samples at 481 x fps a second, and what the video holds.  Every size
// comes from the frame format.
#pragma once

#include <string>
#include <vector>

#include "video_options.h"
#include "video_probe.h"

std::vector<std::string> picture_command(const VideoOptions& options);
std::vector<std::string> sound_command(const VideoOptions& options);
std::vector<std::string> probe_command(const VideoOptions& options);
// The time of every packet of the picture and whether it is a key frame,
// one a line ("8.333333,K_"): read from the container, nothing decoded.
std::vector<std::string> picture_times_command(const VideoOptions& options);

// ffmpeg's time syntax, [[HH:]MM:]SS[.m], in seconds, and back.
double seconds_of(const std::string& time);
// Where the part starts, seconds into the video: --start, or 0.
double start_seconds(const VideoOptions& options);
// How many seconds of picture the run takes from `start`: to the end of the
// video, or --duration, or --last, but never past the end of the picture.
double part_length(const VideoOptions& options, const VideoContents& contents, double start);
std::string seconds_text(double seconds);

// Where the picture's frame grid starts on the video's own clock: its
// first frame, or the start asked for.  One process and the segments both
// take their frames from this grid, so they give the same frames.
std::string picture_grid_start(const VideoOptions& options, double picture_start);

// Samples of sound a second: SIDE_DATA_SIZE a frame.
long sound_rate(const VideoOptions& options);
