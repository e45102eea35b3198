// Reading framepack-video's command line.  --last is read as framepack
// reads LAST_FRAME (decimal, leading zeros and all, clamped); every other
// number by the option table's one number reader.
#include "video_options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ffmpeg_commands.h"  // seconds_of
#include "frame_format.h"
#include "frame_number.h"
#include "option_table.h"
#include "version.h"

const char VIDEO_USAGE_TEXT[] =
    "usage: framepack-video [--fps N] [--fit crop|pad|stretch] [--at top|middle|bottom|P%|auto] [--dither search|diffusion|ordered|none] [--levels auto|LOW:HIGH] [--gamma G] [--sharpen AMOUNT] [--side FILE | --no-sound] [--gain DB] [--normalize] [--start TIME] [--duration TIME] [--filter FILTERS] [--last LAST] [--jobs N] [--quiet] [--force] VIDEO FRAME_FILE\n"
    "       framepack-video -h | --help\n"
    "       framepack-video --version\n";
const char VIDEO_VERSION_TEXT[] = "framepack-video " FRAMEPACK_VERSION "\n";

namespace {

VideoOptions usage_error(std::string problem) {
    VideoOptions options;
    options.request = VideoRequest::usage_error;
    options.problem = std::move(problem);
    return options;
}

constexpr double MAX_GAMMA = 10;
constexpr double MAX_SHARPEN = 10;
constexpr double MAX_GAIN = 100;  // decibels either way
constexpr unsigned MAX_JOBS = 999;
constexpr double PERCENT = 100;

const NumberRange FPS_RANGE{0, MAX_FRAME_RATE, true};
const NumberRange GAMMA_RANGE{0, MAX_GAMMA, true};
const NumberRange SHARPEN_RANGE{0, MAX_SHARPEN};
const NumberRange GAIN_RANGE{-MAX_GAIN, MAX_GAIN};
const NumberRange JOBS_RANGE{1, MAX_JOBS, false, true};
const NumberRange SHARE_RANGE{0, PERCENT};
const NumberRange GREY_RANGE{0, 255};

bool parse_at(const char* text, double& at, bool& automatic) {
    automatic = std::strcmp(text, "auto") == 0;
    if (automatic)
        at = 0.5;  // where a band that follows the action starts
    else if (std::strcmp(text, "top") == 0)
        at = 0;
    else if (std::strcmp(text, "middle") == 0)
        at = 0.5;
    else if (std::strcmp(text, "bottom") == 0)
        at = 1;
    else {
        const std::size_t length = std::strlen(text);
        if (length < 2 || text[length - 1] != '%')
            return false;
        const auto share = read_number(std::string(text, length - 1).c_str(), SHARE_RANGE);
        if (!share)
            return false;
        at = *share / PERCENT;
    }
    return true;
}

// --levels LOW:HIGH, two greys with LOW below HIGH.
bool parse_levels(const std::string& text, double& low, double& high) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const auto first = read_number(text.substr(0, colon).c_str(), GREY_RANGE);
    const auto second = read_number(text.substr(colon + 1).c_str(), GREY_RANGE);
    if (!first || !second || *first >= *second)
        return false;
    low = *first, high = *second;
    return true;
}


}  // namespace

namespace {

// The options, each once: the scan, --help and the errors come from here.
enum Option : std::size_t {
    FPS, FIT, AT, DITHER, LEVELS, GAMMA, SHARPEN, SIDE, NO_SOUND, AUDIO, GAIN, NORMALIZE,
    START, DURATION, FILTER, LAST, JOBS, QUIET, FORCE,
};
const std::vector<OptionDeclaration> OPTIONS = {
    {"--fps", "N", "frames per second, above 0 up to 1000 (default 25)"},
    {"--fit", "crop|pad|stretch", "fill the screen, cutting what sticks out (the default),\nfit it between black bars, or stretch it"},
    {"--at", "top|middle|bottom|P%|auto", "with crop: the rows kept (default middle), or the band\nthat follows the action"},
    {"--dither", "search|diffusion|ordered|none", "how the four greys are chosen (default search)"},
    {"--levels", "auto|LOW:HIGH", "spread each scene's greys, or LOW to HIGH, over the\nfour levels"},
    {"--gamma", "G", "above 1 brightens the middle greys, below 1 darkens"},
    {"--sharpen", "AMOUNT", "sharpen after the scaling, 0 to 10 (such as 0.5)"},
    {"--side", "FILE", "side data from FILE, 481 bytes a frame, not the sound"},
    {"--no-sound", nullptr, "silence as the side data"},
    {"--audio", nullptr, "the video's sound as the side data (the default)"},
    {"--gain", "DB", "make the sound louder by DB decibels (or softer)"},
    {"--normalize", nullptr, "even out the sound's loudness"},
    {"--start", "TIME", "begin at TIME (90, 1:30, 0:01:30.5)"},
    {"--duration", "TIME", "take TIME of the video"},
    {"--filter", "FILTERS", "ffmpeg video filters of your own, before the scaling"},
    {"--last", "LAST", "stop after frame LAST"},
    {"--jobs", "N", "decode the picture in N processes at once (default:\nas many as the cores and the memory allow)"},
    {"--quiet", nullptr, "no status line and no progress text"},
    {"--force", nullptr, "replace a FRAME_FILE that is there and no frame file"},
};

}  // namespace

std::string video_help_text() {
    return std::string(VIDEO_USAGE_TEXT) +
           "\n"
           "Converts VIDEO into FRAME_FILE for the device: the picture scaled to 304x39\n"
           "with the video's own pixel shape, reduced to the four display greys and\n"
           "packed by framepack; the video's sound as each frame's side data, 481\n"
           "unsigned 8-bit mono samples.  FRAME_FILE is replaced only when the run ends\n"
           "well (or is interrupted, with the frames made so far).  Needs ffmpeg and\n"
           "ffprobe.\n"
           "\n" +
           option_help(OPTIONS) +
           "\n"
           "Exit status: 0 on success, 1 on failure, 2 on usage errors.\n";
}

VideoOptions read_video_options(int argc, const char* const* argv) {
    VideoOptions options;
    const OptionScan scan = scan_options(OPTIONS, argc, argv);
    switch (scan.outcome) {
    case ScanOutcome::help: options.request = VideoRequest::help; return options;
    case ScanOutcome::version: options.request = VideoRequest::version; return options;
    case ScanOutcome::usage_error: return usage_error(scan.problem);
    case ScanOutcome::options: break;
    }
    if (scan.operands.size() > 2)
        return usage_error(std::string("too many file names: ") + scan.operands[2]);
    bool side_given = false, no_sound = false, audio = false;
    for (const GivenOption& given : scan.given) {
        const char* value = given.value;
        const std::string text = value != nullptr ? value : "";
        const std::string name = OPTIONS[given.option].name;
        switch (given.option) {
        case AUDIO: audio = true; break;  // the video's sound is the side data anyway
        case NO_SOUND: no_sound = true; break;
        case NORMALIZE: options.normalize = true; break;
        case QUIET: options.quiet = true; break;
        case FORCE: options.force = true; break;
        case FPS: {
            const auto fps = read_number(value, FPS_RANGE);
            if (!fps)
                return usage_error(number_problem("--fps", FPS_RANGE, value));
            options.fps = *fps;
            options.fps_text = number_text(*fps);
            break;
        }
        case FIT:
            if (text != "crop" && text != "pad" && text != "stretch")
                return usage_error("--fit: expects crop, pad or stretch: " + text);
            options.fit = text == "crop" ? Fit::crop : text == "pad" ? Fit::pad : Fit::stretch;
            break;
        case AT:
            if (!parse_at(value, options.at, options.at_auto))
                return usage_error("--at: expects top, middle, bottom, auto or a share such as 30%: " + text);
            break;
        case DITHER:
            if (text != "none" && text != "ordered" && text != "diffusion" && text != "search")
                return usage_error("--dither: expects search, diffusion, ordered or none: " + text);
            options.dither = text == "none"      ? Dither::none
                             : text == "ordered" ? Dither::ordered
                             : text == "search"  ? Dither::search
                                                 : Dither::diffusion;
            break;
        case LEVELS:
            if (text == "auto")
                options.levels = Levels::automatic;
            else if (parse_levels(text, options.levels_low, options.levels_high))
                options.levels = Levels::fixed;
            else
                return usage_error("--levels: expects auto or two greys LOW:HIGH, such as 16:235: " + text);
            break;
        case GAMMA:
        case SHARPEN: {
            const NumberRange& range = given.option == GAMMA ? GAMMA_RANGE : SHARPEN_RANGE;
            const auto number = read_number(value, range);
            if (!number)
                return usage_error(number_problem(name.c_str(), range, value));
            (given.option == GAMMA ? options.gamma : options.sharpen) = *number;
            break;
        }
        case SIDE:
            options.side_file = value;
            side_given = true;
            break;
        case GAIN: {
            const auto gain = read_number(value, GAIN_RANGE);
            if (!gain)
                return usage_error(number_problem("--gain", GAIN_RANGE, value));
            options.gain = number_text(*gain);
            break;
        }
        case START:
        case DURATION:
            if (text.empty() || text.find_first_not_of("0123456789:.") != std::string::npos)
                return usage_error(name + ": expects a time such as 90, 1:30 or 0:01:30.5: " + text);
            (given.option == START ? options.start : options.duration) = text;
            break;
        case FILTER: options.filter = text; break;
        case JOBS: {
            const auto jobs = read_number(value, JOBS_RANGE);
            if (!jobs)
                return usage_error(number_problem("--jobs", JOBS_RANGE, value));
            options.jobs = static_cast<unsigned>(*jobs);
            break;
        }
        case LAST: options.last_frame = parse_last_frame_number(value); break;
        }
    }
    if (side_given && no_sound)
        return usage_error("--side and --no-sound do not go together");
    if (audio && (side_given || no_sound))
        return usage_error(std::string("--audio and ") + (side_given ? "--side" : "--no-sound") + " do not go together");
    if (!options.duration.empty() && seconds_of(options.duration) <= 0)
        return usage_error("--duration: expects a time above 0: " + options.duration);
    if (scan.operands.size() != 2)
        return usage_error("expects VIDEO and FRAME_FILE");
    options.video = scan.operands[0];
    options.frame_file = scan.operands[1];
    options.sound = side_given ? SoundFrom::file : no_sound ? SoundFrom::silence : SoundFrom::video;
    if ((!options.gain.empty() || options.normalize) && options.sound != SoundFrom::video)
        return usage_error("--gain and --normalize are for the video's sound");
    // SIDE_DATA_SIZE samples a frame need a whole number of samples a second.
    if (options.sound == SoundFrom::video && options.fps != std::floor(options.fps)) {
        const long rounded = std::lround(options.fps);
        if (rounded == 0)
            return usage_error("--fps " + options.fps_text + " gives no sound samples a second (" +
                               std::to_string(SIDE_DATA_SIZE) + " a frame); choose 1 or more, or --no-sound");
        options.note_name = "--fps " + options.fps_text;
        options.note = "gives no whole number of sound samples a second (" +
                       std::to_string(SIDE_DATA_SIZE) + " a frame); converting at " + std::to_string(rounded) + " fps";
        options.fps_text = std::to_string(rounded);
        options.fps = static_cast<double>(rounded);
    }
    return options;
}
