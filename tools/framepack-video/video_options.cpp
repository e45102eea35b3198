// Reading framepack-video's command line.  Numbers are read as framepack
// reads them: --last is LAST_FRAME (decimal, leading zeros and all,
// clamped), --fps a plain positive decimal.
#include "video_options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ffmpeg_commands.h"  // seconds_of
#include "frame_format.h"
#include "frame_number.h"
#include "version.h"

const char VIDEO_USAGE_TEXT[] =
    "usage: framepack-video [--fps N] [--fit crop|pad|stretch] [--at top|middle|bottom|P%|auto] [--dither search|diffusion|ordered|none] [--levels auto|LOW:HIGH] [--gamma G] [--sharpen AMOUNT] [--side FILE | --no-sound] [--gain DB] [--normalize] [--start TIME] [--duration TIME] [--filter FILTERS] [--last LAST] [--jobs N] [--quiet] [--force] VIDEO FRAME_FILE\n"
    "       framepack-video -h | --help\n"
    "       framepack-video --version\n";
const char VIDEO_HELP_TEXT[] =
    "\n"
    "Converts VIDEO into FRAME_FILE for the device: frames at --fps (default 25),\n"
    "scaled to 304x39 by --fit (crop to fill, the default, keeping the part --at\n"
    "says, or following the action with --at auto; pad with black bars; or\n"
    "stretch), the video's own pixel shape kept; --levels spreads the scene's\n"
    "greys (auto) or LOW to HIGH over the four levels, --gamma G above 1 brightens\n"
    "the middle greys, --sharpen AMOUNT (such as 0.5) sharpens after the scaling;\n"
    "reduced to the four display greys by --dither (search, the default;\n"
    "diffusion; ordered; or none, the device's own column pattern), packed by\n"
    "framepack.  The video's sound becomes each frame's side\n"
    "data, 481 unsigned 8-bit mono samples, unless --side FILE passes a file\n"
    "through or --no-sound makes it silence (--audio is taken and changes nothing).\n"
    "--gain DB and --normalize make quiet sound louder.  --start and --duration\n"
    "take a part of the video (ffmpeg's time syntax), --filter adds ffmpeg video\n"
    "filters before the scaling, --last LAST stops after frame LAST.  --jobs N\n"
    "decodes the picture in N processes at once (default: one a core, up to 6).\n"
    "A status line shows on a terminal; --quiet silences it and the progress\n"
    "text.  FRAME_FILE is replaced only when the run ends well (or is\n"
    "interrupted, with the frames made so far); one that exists and is no frame\n"
    "file is refused, unless --force.  Needs ffmpeg and ffprobe.\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 on usage errors.\n";
const char VIDEO_VERSION_TEXT[] = "framepack-video " FRAMEPACK_VERSION "\n";

namespace {

VideoOptions usage_error(std::string problem) {
    VideoOptions options;
    options.request = VideoRequest::usage_error;
    options.problem = std::move(problem);
    return options;
}

// A plain decimal: digits, then a point and digits if any.
bool is_decimal(const char* text) {
    std::size_t digits = std::strspn(text, "0123456789");
    if (digits == 0)
        return false;
    if (text[digits] == '\0')
        return true;
    return text[digits] == '.' && text[digits + 1] != '\0' &&
           std::strspn(text + digits + 1, "0123456789") == std::strlen(text + digits + 1);
}

// A number of decibels, such as 12, -6 or 3.5.
bool is_gain(const char* text) { return is_decimal(*text == '-' || *text == '+' ? text + 1 : text); }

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
        const std::string number(text, length - 1);
        if (!is_decimal(number.c_str()))
            return false;
        at = std::strtod(number.c_str(), nullptr) / 100;
        return at <= 1;
    }
    return true;
}

// --levels LOW:HIGH, two greys with LOW below HIGH.
bool parse_levels(const std::string& text, double& low, double& high) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string first = text.substr(0, colon), second = text.substr(colon + 1);
    if (!is_decimal(first.c_str()) || !is_decimal(second.c_str()))
        return false;
    low = std::strtod(first.c_str(), nullptr), high = std::strtod(second.c_str(), nullptr);
    return low < high && high <= 255;
}

constexpr double MAX_GAMMA = 10;
constexpr double MAX_SHARPEN = 10;

}  // namespace

VideoOptions read_video_options(int argc, const char* const* argv) {
    VideoOptions options;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        options.request = VideoRequest::help;
        return options;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        options.request = VideoRequest::version;
        return options;
    }
    const char* names[2] = {nullptr, nullptr};
    int name_count = 0;
    bool options_ended = false, side_given = false, no_sound = false, audio = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (name_count == 2)
                return usage_error("too many file names: " + arg);
            names[name_count++] = argv[i];
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--audio") {
            audio = true;  // the video's sound is the side data anyway
            continue;
        }
        if (arg == "--no-sound" || arg == "--normalize" || arg == "--quiet" || arg == "--force") {
            (arg == "--no-sound"    ? no_sound
             : arg == "--normalize" ? options.normalize
             : arg == "--quiet"     ? options.quiet
                                    : options.force) = true;
            continue;
        }
        const std::string name = arg.substr(0, arg.find('='));
        const char* value = nullptr;
        if (name.size() < arg.size())
            value = argv[i] + name.size() + 1;
        else if (i + 1 < argc)
            value = argv[++i];
        static const char* const valued[] = {"--fps", "--fit", "--at", "--dither", "--side", "--gain",
                                             "--start", "--duration", "--filter", "--last", "--jobs",
                                             "--levels", "--gamma", "--sharpen"};
        bool known = false;
        for (const char* v : valued)
            known |= name == v;
        if (!known)
            return usage_error("unknown option: " + name);
        if (value == nullptr)
            return usage_error(name + " needs a value");
        const std::string text = value;
        if (name == "--fps") {
            const double fps = is_decimal(value) ? std::strtod(value, nullptr) : 0;
            if (fps <= 0 || fps > MAX_FRAME_RATE)
                return usage_error("--fps: expects a rate above 0 and up to " + std::to_string(MAX_FRAME_RATE) + ": " + text);
            options.fps_text = text;
            options.fps = fps;
        } else if (name == "--fit") {
            if (text != "crop" && text != "pad" && text != "stretch")
                return usage_error("--fit: expects crop, pad or stretch: " + text);
            options.fit = text == "crop" ? Fit::crop : text == "pad" ? Fit::pad : Fit::stretch;
        } else if (name == "--at") {
            if (!parse_at(value, options.at, options.at_auto))
                return usage_error("--at: expects top, middle, bottom, auto or a share such as 30%: " + text);
        } else if (name == "--dither") {
            if (text != "none" && text != "ordered" && text != "diffusion" && text != "search")
                return usage_error("--dither: expects search, diffusion, ordered or none: " + text);
            options.dither = text == "none"      ? Dither::none
                             : text == "ordered" ? Dither::ordered
                             : text == "search"  ? Dither::search
                                                 : Dither::diffusion;
        } else if (name == "--levels") {
            if (text == "auto")
                options.levels = Levels::automatic;
            else if (parse_levels(text, options.levels_low, options.levels_high))
                options.levels = Levels::fixed;
            else
                return usage_error("--levels: expects auto or two greys LOW:HIGH, such as 16:235: " + text);
        } else if (name == "--gamma") {
            if (!is_decimal(value) || std::strtod(value, nullptr) <= 0 || std::strtod(value, nullptr) > MAX_GAMMA)
                return usage_error("--gamma: expects a number above 0 and up to 10, such as 1.5: " + text);
            options.gamma = std::strtod(value, nullptr);
        } else if (name == "--sharpen") {
            if (!is_decimal(value) || std::strtod(value, nullptr) > MAX_SHARPEN)
                return usage_error("--sharpen: expects an amount from 0 to 10, such as 0.5: " + text);
            options.sharpen = std::strtod(value, nullptr);
        } else if (name == "--side") {
            options.side_file = value;
            side_given = true;
        } else if (name == "--gain") {
            if (!is_gain(value))
                return usage_error("--gain: expects decibels, such as 12 or -6: " + text);
            options.gain = text;
        } else if (name == "--start" || name == "--duration") {
            if (text.empty() || text.find_first_not_of("0123456789:.") != std::string::npos)
                return usage_error(name + ": expects a time such as 90, 1:30 or 0:01:30.5: " + text);
            (name == "--start" ? options.start : options.duration) = text;
        } else if (name == "--filter") {
            options.filter = text;
        } else if (name == "--jobs") {
            if (std::strspn(value, "0123456789") != text.size() || text.empty() || text.size() > 3 ||
                std::atoi(value) < 1)
                return usage_error("--jobs: expects a number of processes from 1 to 999: " + text);
            options.jobs = static_cast<unsigned>(std::atoi(value));
        } else if (name == "--last") {
            options.last_frame = parse_last_frame_number(value);
        }
    }
    if (side_given && no_sound)
        return usage_error("--side and --no-sound do not go together");
    if (audio && (side_given || no_sound))
        return usage_error(std::string("--audio and ") + (side_given ? "--side" : "--no-sound") + " do not go together");
    if (!options.duration.empty() && seconds_of(options.duration) <= 0)
        return usage_error("--duration: expects a time above 0: " + options.duration);
    if (name_count != 2)
        return usage_error("expects VIDEO and FRAME_FILE");
    options.video = names[0];
    options.frame_file = names[1];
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
