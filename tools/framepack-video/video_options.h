// framepack-video's command line: a video, a frame file, and how to take
// the one to the other (rate, fit, dither, sound, part of the video).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "option_table.h"  // CommandOutcome

enum class Fit { crop, pad, stretch };
enum class Dither { none, ordered, diffusion, search };
enum class SoundFrom { video, file, silence };
enum class Levels { unchanged, fixed, automatic };

// The loudness the sound is raised to by default (see loudness.h): what
// players for small speakers aim at (-16 to -14 LUFS integrated), the
// quieter end, which leaves a wide programme room under the ceiling.
constexpr double DEFAULT_LOUDNESS_LUFS = -16;

// What the user asked for, read once from the command line and not changed
// after: what the run finds out is its plan's (video_plan.h).
struct VideoOptions {
    CommandOutcome outcome = CommandOutcome::run;
    std::string problem;  // what made the command line unusable
    const char* video = nullptr;
    const char* frame_file = nullptr;
    std::string fps_text = "25";  // as ffmpeg's fps filter takes it: a positive decimal
    double fps = 25;              // the same as a number
    Fit fit = Fit::crop;
    double at = 0.5;  // --fit crop keeps the rows from this far down: 0 top, 1 bottom
    bool at_auto = false;  // --at auto: the band follows the action
    Dither dither = Dither::search;
    Levels levels = Levels::unchanged;
    double levels_low = 0, levels_high = 255;  // --levels LOW:HIGH: the greys spread over the four levels
    double gamma = 1;                          // above 1 brightens the middle greys
    double sharpen = 0;                        // the unsharp mask's amount after the scaling
    SoundFrom sound = SoundFrom::video;
    const char* side_file = nullptr;
    std::string gain;  // decibels, as given; empty for none
    bool normalize = false;  // to the loudness target whether above or below it
    std::optional<double> loudness_target = DEFAULT_LOUDNESS_LUFS;  // LUFS; none: --loudness off
    std::string start, duration;  // ffmpeg's time syntax; empty for none
    std::string filter;           // the user's own video filters, before the scaling
    std::optional<std::int32_t> last_frame;
    bool quiet = false;
    bool force = false;  // replace a FRAME_FILE that is no frame file
    unsigned jobs = 0;  // ffmpeg processes for the picture; 0: as many as there are cores, up to a limit
    std::string note_name, note;  // something worth saying about the options (a rate rounded)
};

VideoOptions read_video_options(int argc, const char* const* argv);

// The usage lines, from the option table.
std::string video_usage_text();
// The usage, what the program does, every option and the exit status.
std::string video_help_text();
extern const char VIDEO_VERSION_TEXT[];
