// frameview's command line: a frame file and what to make of it (a PNG
// contact sheet, a GIF with --animate, a video with --video, frames or side
// data on standard output with --export and --export-side, or a summary
// with --info); the frame range, one record in N, the sheet's layout, the
// scale and the frame rate.
#pragma once

#include <cstdint>
#include <string>

#include "option_table.h"  // CommandOutcome
#include "picture/frame_stream_reader.h"  // StreamFormat: the frames --export writes

// What frameview makes of the frame file.
enum class ViewRequest { render, animate, video, info, export_frames, export_side };

// The container a video is written in, from OUT's extension.
enum class VideoContainer { mp4, mkv, webm, mov };

constexpr std::uint32_t DEFAULT_COLUMNS = 4;
constexpr std::uint32_t DEFAULT_SCALE = 3;
constexpr std::uint32_t MAX_SCALE = 16;
constexpr std::uint32_t MAX_COLUMNS = 1024;
constexpr std::uint32_t DEFAULT_FRAME_LIMIT = 64;  // frames on a sheet when --frames is not given
constexpr std::uint32_t DEFAULT_ANIMATION_SCALE = 2;
constexpr std::uint32_t DEFAULT_VIDEO_SCALE = 4;
constexpr std::uint32_t DEFAULT_FPS = 25;
constexpr std::uint64_t MAX_EVERY = 1000000;

struct ViewOptions {
    CommandOutcome outcome = CommandOutcome::run;
    ViewRequest request = ViewRequest::render;
    const char* frame_file = nullptr;
    const char* picture_file = nullptr;  // the PNG, the GIF with --animate, the video with --video
    bool frames_given = false;
    std::uint64_t first_frame = 0;  // inclusive range, meaningful when frames_given
    std::uint64_t last_frame = 0;
    std::uint64_t every = 1;  // one record in `every`
    std::uint32_t columns = DEFAULT_COLUMNS;
    std::uint32_t scale = DEFAULT_SCALE;  // DEFAULT_ANIMATION_SCALE with --animate, DEFAULT_VIDEO_SCALE with --video
    double fps = DEFAULT_FPS;  // a decimal rate, such as 29.97
    bool sound = true;     // --video: the side data as the sound track
    bool summary = false;  // --info: one line for the whole file
    VideoContainer container = VideoContainer::mp4;
    StreamFormat export_format = StreamFormat::pgm;
    std::string problem;  // what made the command line unusable
};

ViewOptions parse_view_options(int argc, const char* const* argv);

// The usage lines, one a mode, from the option table.
std::string view_usage_text();
// The usage, what the program does, every option and the exit status.
std::string view_help_text();
extern const char VIEW_VERSION_TEXT[];
