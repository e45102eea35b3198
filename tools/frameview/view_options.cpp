// Reading frameview's command line.  Options may come before or after the
// file names, as `--name VALUE` or `--name=VALUE`; `--` ends the options.
#include "view_options.h"

#include <charconv>
#include <cstring>

#include "animation.h"  // MAX_ANIMATION_FPS
#include "frame_format.h"  // MAX_FRAME_RATE
#include "version.h"

const char VIEW_USAGE_TEXT[] =
    "usage: frameview [--frames FIRST-LAST] [--every N] [--columns N] [--scale N] FRAME_FILE OUT.png\n"
    "       frameview --animate [--fps N] [--frames FIRST-LAST] [--every N] [--scale N] FRAME_FILE OUT.gif\n"
    "       frameview --video [--fps N] [--frames FIRST-LAST] [--scale N] [--no-sound] FRAME_FILE OUT.mp4|.mkv|.webm|.mov\n"
    "       frameview --export pgm|raw [--frames FIRST-LAST] FRAME_FILE\n"
    "       frameview --export-side [--frames FIRST-LAST] FRAME_FILE\n"
    "       frameview --info [--summary [--fps N]] [--frames FIRST-LAST] [--every N] FRAME_FILE\n"
    "       frameview -h | --help\n"
    "       frameview --version\n";
const char VIEW_HELP_TEXT[] =
    "\n"
    "Renders the frames of a frame file as a PNG contact sheet, plays them as an\n"
    "animated GIF with --animate or as a video with its sound with --video, writes\n"
    "them to standard output as frames framepack --stdin takes back with --export,\n"
    "or summarizes them with --info.\n"
    "\n"
    "  --frames FIRST-LAST  frames to show, or a single frame K (default: the first\n"
    "                       64 on a sheet, all of them otherwise)\n"
    "  --every N            one record in N (sheet, animation, --info)\n"
    "  --columns N          frames per row of the sheet (default 4)\n"
    "  --scale N            pixels per sample, 1 to 16 (default 3; 2 with --animate,\n"
    "                       4 with --video)\n"
    "  --animate            write an animated GIF that loops forever instead\n"
    "  --video              write a video, the side data as its sound\n"
    "  --no-sound           with --video: no sound track\n"
    "  --fps N              frames per second: 1 to 100 with --animate, 1 to 1000\n"
    "                       with --video and --summary (default 25)\n"
    "  --export pgm|raw     write the pictures to standard output as 304x40 frames\n"
    "  --export-side        write the side data to standard output, 481 bytes a record\n"
    "  --info               print the record count and one line per frame instead\n"
    "  --summary            with --info: one line for the whole file\n"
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

bool parse_bounded(const char* text, std::uint64_t max, std::uint64_t& out) {
    std::uint64_t value = 0;
    if (!parse_whole_number(text, text + std::strlen(text), value) || value < 1 || value > max)
        return false;
    out = value;
    return true;
}

ViewOptions usage_error(std::string problem) {
    ViewOptions options;
    options.request = ViewRequest::usage_error;
    options.problem = std::move(problem);
    return options;
}

bool ends_with(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

bool container_of(const std::string& name, VideoContainer& container) {
    const struct {
        const char* extension;
        VideoContainer container;
    } known[] = {{".mp4", VideoContainer::mp4}, {".mkv", VideoContainer::mkv},
                 {".webm", VideoContainer::webm}, {".mov", VideoContainer::mov}};
    for (const auto& k : known)
        if (ends_with(name, k.extension)) {
            container = k.container;
            return true;
        }
    return false;
}

// The options given, to check which go with the mode chosen.
struct Given {
    bool columns = false, scale = false, fps = false, every = false, no_sound = false, summary = false;
};

const char* mode_name(ViewRequest request) {
    switch (request) {
    case ViewRequest::animate: return "--animate";
    case ViewRequest::video: return "--video";
    case ViewRequest::info: return "--info";
    case ViewRequest::export_frames: return "--export";
    case ViewRequest::export_side: return "--export-side";
    default: return "the contact sheet";
    }
}

// Why an option given does not go with the mode, or "".
std::string mismatch(ViewRequest mode, const Given& given) {
    const bool sheet = mode == ViewRequest::render, animate = mode == ViewRequest::animate,
               video = mode == ViewRequest::video, info = mode == ViewRequest::info;
    const std::string in = std::string(" does not go with ") + mode_name(mode);
    if (given.columns && !sheet)
        return animate ? "--columns is for the contact sheet, not --animate" : "--columns" + in;
    if (given.scale && !(sheet || animate || video))
        return "--scale" + in;
    if (given.every && !(sheet || animate || info))
        return "--every" + in;
    if (given.no_sound && !video)
        return "--no-sound goes with --video";
    if (given.summary && !info)
        return "--summary goes with --info";
    if (given.fps && !(animate || video || (info && given.summary)))
        return "--fps goes with --animate, --video or --info --summary";
    return "";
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
    ViewRequest mode = ViewRequest::render;
    bool mode_given = false;
    Given given;
    std::uint64_t fps = DEFAULT_FPS, scale = DEFAULT_SCALE, columns = DEFAULT_COLUMNS;
    const char* fps_text = nullptr;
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
        const struct {
            const char* flag;
            ViewRequest mode;
        } modes[] = {{"--info", ViewRequest::info}, {"--animate", ViewRequest::animate},
                     {"--video", ViewRequest::video}, {"--export-side", ViewRequest::export_side}};
        bool was_mode = false;
        for (const auto& m : modes)
            if (arg == m.flag) {
                if (mode_given && mode != m.mode)
                    return usage_error(std::string(mode_name(mode)) + " and " + m.flag + " do not go together");
                mode = m.mode;
                mode_given = was_mode = true;
            }
        if (was_mode)
            continue;
        if (arg == "--no-sound" || arg == "--summary") {
            (arg == "--no-sound" ? given.no_sound : given.summary) = true;
            continue;
        }
        std::string name = arg.substr(0, arg.find('='));
        const char* value = nullptr;
        if (name.size() < arg.size())
            value = argv[i] + name.size() + 1;
        else if (i + 1 < argc)
            value = argv[++i];
        if (name != "--frames" && name != "--columns" && name != "--scale" && name != "--fps" &&
            name != "--every" && name != "--export")
            return usage_error("unknown option: " + name);
        if (value == nullptr)
            return usage_error(name + " needs a value");
        if (name == "--export") {
            if (mode_given && mode != ViewRequest::export_frames)
                return usage_error(std::string(mode_name(mode)) + " and --export do not go together");
            if (!parse_stream_format(value, options.export_format))
                return usage_error(std::string("--export: expects pgm or raw: ") + value);
            mode = ViewRequest::export_frames;
            mode_given = true;
            continue;
        }
        if (name == "--frames" && !parse_frame_range(value, options))
            return usage_error(std::string("--frames: expects FIRST-LAST or K, FIRST <= LAST: ") + value);
        if (name == "--fps") {
            given.fps = true;
            fps_text = value;
        }
        given.every |= name == "--every";
        given.columns |= name == "--columns";
        given.scale |= name == "--scale";
        const struct {
            const char* name;
            std::uint64_t max;
            std::uint64_t& value;
        } numbers[] = {{"--every", MAX_EVERY, options.every}, {"--columns", MAX_COLUMNS, columns},
                       {"--scale", MAX_SCALE, scale}};
        for (const auto& n : numbers)
            if (name == n.name && !parse_bounded(value, n.max, n.value))
                return usage_error(name + ": expects a whole number from 1 to " + std::to_string(n.max) + ": " + value);
    }
    const std::string problem = mismatch(mode, given);
    if (!problem.empty())
        return usage_error(problem);
    const std::uint64_t max_fps = mode == ViewRequest::animate ? MAX_ANIMATION_FPS : MAX_FRAME_RATE;
    if (fps_text != nullptr && !parse_bounded(fps_text, max_fps, fps))
        return usage_error("--fps: expects a whole number from 1 to " + std::to_string(max_fps) + ": " + fps_text);
    options.request = mode;
    options.fps = static_cast<std::uint32_t>(fps);
    options.columns = static_cast<std::uint32_t>(columns);
    options.scale = static_cast<std::uint32_t>(scale);
    if (!given.scale && mode == ViewRequest::animate)
        options.scale = DEFAULT_ANIMATION_SCALE;
    if (!given.scale && mode == ViewRequest::video)
        options.scale = DEFAULT_VIDEO_SCALE;
    options.sound = !given.no_sound;
    options.summary = given.summary;
    const bool to_stdout = mode == ViewRequest::info || mode == ViewRequest::export_frames ||
                           mode == ViewRequest::export_side;
    const int names_needed = to_stdout ? 1 : 2;
    if (name_count != names_needed)
        return usage_error(name_count < names_needed ? "missing file name"
                                                     : std::string(mode_name(mode)) + " takes no output file");
    options.frame_file = names[0];
    options.picture_file = names[1];
    if (mode == ViewRequest::video && !container_of(names[1], options.container))
        return usage_error(std::string("--video: the name of the video must end in .mp4, .mkv, .webm or .mov: ") +
                           names[1]);
    return options;
}
