// Reading frameview's command line.  Options may come before or after the
// file names, as `--name VALUE` or `--name=VALUE`; `--` ends the options.
#include "view_options.h"

#include <charconv>
#include <cstring>

#include "animation.h"  // MAX_ANIMATION_FPS
#include "version.h"

const char VIEW_USAGE_TEXT[] =
    "usage: frameview [--frames FIRST-LAST] [--columns N] [--scale N] FRAME_FILE OUT.png\n"
    "       frameview --animate [--fps N] [--frames FIRST-LAST] [--scale N] FRAME_FILE OUT.gif\n"
    "       frameview --info [--frames FIRST-LAST] FRAME_FILE\n"
    "       frameview -h | --help\n"
    "       frameview --version\n";
const char VIEW_HELP_TEXT[] =
    "\n"
    "Renders the frames of a frame file as a PNG contact sheet, plays them as an\n"
    "animated GIF with --animate, or summarizes them on standard output with --info.\n"
    "\n"
    "  --frames FIRST-LAST  frames to show, or a single frame K (default: the first\n"
    "                       64 on a sheet, all of them otherwise)\n"
    "  --columns N          frames per row of the sheet (default 4)\n"
    "  --scale N            pixels per sample, 1 to 16 (default 3, 2 with --animate)\n"
    "  --animate            write an animated GIF that loops forever instead\n"
    "  --fps N              frames per second of the animation, 1 to 100 (default 25)\n"
    "  --info               print the record count and one line per frame instead\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 if the input or the output failed, 2 on usage errors.\n";
const char VIEW_VERSION_TEXT[] = "frameview " FRAMEPACK_VERSION "\n";

namespace {

// The whole of `text` as a number, or false.
bool parse_whole_number(const char* begin, const char* end, std::uint64_t& value) {
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && ptr == end;
}

bool parse_frame_range(const char* text, ViewOptions& options) {
    const char* end = text + std::strlen(text);
    const char* dash = std::strchr(text, '-');
    const char* first_end = dash != nullptr ? dash : end;
    if (!parse_whole_number(text, first_end, options.first_frame))
        return false;
    options.last_frame = options.first_frame;
    if (dash != nullptr && !parse_whole_number(dash + 1, end, options.last_frame))
        return false;
    options.frames_given = true;
    return options.first_frame <= options.last_frame;
}

bool parse_bounded(const char* text, std::uint32_t max, std::uint32_t& out) {
    std::uint64_t value = 0;
    if (!parse_whole_number(text, text + std::strlen(text), value) || value < 1 || value > max)
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

ViewOptions usage_error(std::string problem) {
    ViewOptions options;
    options.request = ViewRequest::usage_error;
    options.problem = std::move(problem);
    return options;
}

}  // namespace

ViewOptions parse_view_options(int argc, const char* const* argv) {
    ViewOptions options;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        options.request = ViewRequest::help;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        options.request = ViewRequest::version;
    if (options.request != ViewRequest::render)
        return options;

    const char* names[2] = {nullptr, nullptr};
    int name_count = 0;
    bool options_ended = false;
    bool info = false, animate = false, columns_given = false, scale_given = false, fps_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (name_count == 2)
                return usage_error(std::string("too many file names: ") + argv[i]);
            names[name_count++] = argv[i];
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--info" || arg == "--animate") {
            (arg == "--info" ? info : animate) = true;
            continue;
        }
        std::string name = arg.substr(0, arg.find('='));
        const char* value = nullptr;
        if (name.size() < arg.size())
            value = argv[i] + name.size() + 1;
        else if (i + 1 < argc)
            value = argv[++i];
        if (name != "--frames" && name != "--columns" && name != "--scale" && name != "--fps")
            return usage_error("unknown option: " + name);
        if (value == nullptr)
            return usage_error(name + " needs a value");
        if (name == "--frames" && !parse_frame_range(value, options))
            return usage_error(std::string("--frames: expects FIRST-LAST or K, FIRST <= LAST: ") + value);
        columns_given |= name == "--columns";
        scale_given |= name == "--scale";
        fps_given |= name == "--fps";
        if (name == "--fps" && !parse_bounded(value, MAX_ANIMATION_FPS, options.fps))
            return usage_error("--fps: expects a whole number from 1 to " + std::to_string(MAX_ANIMATION_FPS) + ": " + value);
        if (name == "--columns" && !parse_bounded(value, MAX_COLUMNS, options.columns))
            return usage_error("--columns: expects a whole number from 1 to " +
                               std::to_string(MAX_COLUMNS) + ": " + value);
        if (name == "--scale" && !parse_bounded(value, MAX_SCALE, options.scale))
            return usage_error("--scale: expects a whole number from 1 to " +
                               std::to_string(MAX_SCALE) + ": " + value);
    }
    if (info && animate)
        return usage_error("--info and --animate do not go together");
    if (animate && columns_given)
        return usage_error("--columns is for the contact sheet, not --animate");
    if (fps_given && !animate)
        return usage_error("--fps goes with --animate");
    options.request = info ? ViewRequest::info : animate ? ViewRequest::animate : ViewRequest::render;
    if (animate && !scale_given)
        options.scale = DEFAULT_ANIMATION_SCALE;
    const int names_needed = options.request == ViewRequest::info ? 1 : 2;
    if (name_count != names_needed)
        return usage_error(name_count < names_needed ? "missing file name"
                                                     : "--info takes no output file");
    options.frame_file = names[0];
    options.picture_file = names[1];
    return options;
}
