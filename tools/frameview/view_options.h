// frameview's command line: a frame file and either --info, a PNG to write
// or, with --animate, a GIF; the frame range, the contact sheet's layout and
// the animation's frame rate.
#pragma once

#include <cstdint>
#include <string>


enum class ViewRequest { render, animate, info, help, version, usage_error };

constexpr std::uint32_t DEFAULT_COLUMNS = 4;
constexpr std::uint32_t DEFAULT_SCALE = 3;
constexpr std::uint32_t MAX_SCALE = 16;
constexpr std::uint32_t MAX_COLUMNS = 1024;
constexpr std::uint32_t DEFAULT_FRAME_LIMIT = 64;  // frames on a sheet when --frames is not given
constexpr std::uint32_t DEFAULT_ANIMATION_SCALE = 2;
constexpr std::uint32_t DEFAULT_FPS = 25;

struct ViewOptions {
    ViewRequest request = ViewRequest::render;
    const char* frame_file = nullptr;
    const char* picture_file = nullptr;  // the PNG, or the GIF with --animate
    bool frames_given = false;
    std::uint64_t first_frame = 0;  // inclusive range, meaningful when frames_given
    std::uint64_t last_frame = 0;
    std::uint32_t columns = DEFAULT_COLUMNS;
    std::uint32_t scale = DEFAULT_SCALE;  // DEFAULT_ANIMATION_SCALE with --animate
    std::uint32_t fps = DEFAULT_FPS;
    std::string problem;  // what made the command line unusable
};

ViewOptions parse_view_options(int argc, const char* const* argv);

extern const char VIEW_USAGE_TEXT[];
extern const char VIEW_HELP_TEXT[];
extern const char VIEW_VERSION_TEXT[];
