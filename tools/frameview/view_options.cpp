// Reading frameview's command line by its option table (option_table.h):
// options before or after the file names, the modes that do not go
// together, numbers read once into numbers.
#include "view_options.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

#include "animation.h"  // MAX_ANIMATION_FPS
#include "frame_format.h"  // MAX_FRAME_RATE
#include "option_table.h"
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

// A picture format's extension that OUT may end in, and the mode that
// writes it: a name that promises another format is refused.
struct PictureExtension {
    const char* extension;
    const char* format;  // "PNG"; nullptr for a format frameview writes in no mode
};
constexpr PictureExtension PICTURE_EXTENSIONS[] = {
    {".png", "PNG"}, {".gif", "GIF"}, {".jpg", nullptr}, {".jpeg", nullptr}, {".bmp", nullptr},
    {".tif", nullptr}, {".tiff", nullptr}, {".webp", nullptr}, {".ppm", nullptr}, {".pgm", nullptr},
    {".pbm", nullptr}, {".pnm", nullptr}, {".avif", nullptr}, {".heic", nullptr}, {".svg", nullptr},
    {".ico", nullptr}, {".jxl", nullptr}, {".tga", nullptr}, {".apng", nullptr},
};

// Why OUT's extension does not fit what `mode` writes, or "".
std::string extension_problem(const char* mode, const char* format, const char* extension, const std::string& out) {
    const std::size_t dot = out.find_last_of("./\\");
    if (dot == std::string::npos || out[dot] != '.')
        return "";
    std::string given = out.substr(dot);
    for (char& c : given)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const PictureExtension& known : PICTURE_EXTENSIONS)
        if (given == known.extension && given != extension)
            return std::string(mode) + " writes " + format + ", not " +
                   (known.format != nullptr ? known.format : given.substr(1)) + "; name the file " + extension +
                   " (or give it no extension): " + out;
    return "";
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

namespace {

// The options, each once: the scan, --help and the errors come from here.
enum Option : std::size_t { FRAMES, EVERY, COLUMNS, SCALE, ANIMATE, VIDEO, NO_SOUND, FPS, EXPORT, EXPORT_SIDE, INFO, SUMMARY };
const std::vector<OptionDeclaration> OPTIONS = {
    {"--frames", "FIRST-LAST", "frames to show, or a single frame K (default: the\nfirst 64 on a sheet, all of them otherwise)"},
    {"--every", "N", "one record in N (sheet, animation, --info)"},
    {"--columns", "N", "frames per row of the sheet (default 4)"},
    {"--scale", "N", "pixels per sample, 1 to 16 (default 3; 2 with\n--animate, 4 with --video)"},
    {"--animate", nullptr, "write an animated GIF that loops forever instead"},
    {"--video", nullptr, "write a video, the side data as its sound"},
    {"--no-sound", nullptr, "with --video: no sound track"},
    {"--fps", "N", "frames per second: 1 to 100 with --animate, 1 to\n1000 with --video and --summary (default 25)"},
    {"--export", "pgm|raw", "write the pictures to standard output as 304x40\nframes"},
    {"--export-side", nullptr, "write the side data to standard output, 481 bytes\na record"},
    {"--info", nullptr, "print the record count and one line per frame instead"},
    {"--summary", nullptr, "with --info: one line for the whole file"},
};

}  // namespace

std::string view_help_text() {
    return std::string(VIEW_USAGE_TEXT) +
           "\n"
           "Renders the frames of a frame file as a PNG contact sheet, plays them as an\n"
           "animated GIF with --animate or as a video with its sound with --video, writes\n"
           "them to standard output as frames framepack --stdin takes back with --export,\n"
           "or summarizes them with --info.\n"
           "\n" +
           option_help(OPTIONS) +
           "\n"
           "Exit status: 0 on success, 1 if the input or the output failed, 2 on usage errors.\n";
}

ViewOptions parse_view_options(int argc, const char* const* argv) {
    ViewOptions options;
    const OptionScan scan = scan_options(OPTIONS, argc, argv);
    switch (scan.outcome) {
    case ScanOutcome::help: options.request = ViewRequest::help; return options;
    case ScanOutcome::version: options.request = ViewRequest::version; return options;
    case ScanOutcome::usage_error: return usage_error(scan.problem);
    case ScanOutcome::options: break;
    }
    if (scan.operands.size() > 2)
        return usage_error(std::string("too many file names: ") + scan.operands[2]);
    ViewRequest mode = ViewRequest::render;
    bool mode_given = false;
    Given given;
    std::uint64_t scale = DEFAULT_SCALE, columns = DEFAULT_COLUMNS;
    const char* fps_text = nullptr;
    for (const GivenOption& option : scan.given) {
        const char* value = option.value;
        const std::string name = OPTIONS[option.option].name;
        const struct {
            Option option;
            ViewRequest mode;
        } modes[] = {{INFO, ViewRequest::info}, {ANIMATE, ViewRequest::animate}, {VIDEO, ViewRequest::video},
                     {EXPORT_SIDE, ViewRequest::export_side}, {EXPORT, ViewRequest::export_frames}};
        for (const auto& m : modes)
            if (option.option == m.option) {
                if (mode_given && mode != m.mode)
                    return usage_error(std::string(mode_name(mode)) + " and " + name + " do not go together");
                mode = m.mode;
                mode_given = true;
            }
        switch (option.option) {
        case NO_SOUND: given.no_sound = true; break;
        case SUMMARY: given.summary = true; break;
        case EXPORT:
            if (!parse_stream_format(value, options.export_format))
                return usage_error(std::string("--export: expects pgm or raw: ") + value);
            break;
        case FRAMES:
            if (!parse_frame_range(value, options))
                return usage_error(std::string("--frames: expects FIRST-LAST or K, FIRST <= LAST: ") + value);
            break;
        case FPS:
            given.fps = true;
            fps_text = value;
            break;
        case EVERY:
        case COLUMNS:
        case SCALE: {
            const struct {
                Option option;
                std::uint64_t max;
                std::uint64_t& value;
            } numbers[] = {{EVERY, MAX_EVERY, options.every}, {COLUMNS, MAX_COLUMNS, columns}, {SCALE, MAX_SCALE, scale}};
            for (const auto& n : numbers) {
                const NumberRange range{1, static_cast<double>(n.max), false, true};
                if (option.option != n.option)
                    continue;
                const auto number = read_number(value, range);
                if (!number)
                    return usage_error(number_problem(name.c_str(), range, value));
                n.value = static_cast<std::uint64_t>(*number);
            }
            (option.option == EVERY ? given.every : option.option == COLUMNS ? given.columns : given.scale) = true;
            break;
        }
        default: break;  // the modes, above
        }
    }
    const std::string problem = mismatch(mode, given);
    if (!problem.empty())
        return usage_error(problem);
    // Any rate framepack-video makes (29.97 among them); a GIF's delays
    // are hundredths of a second, so it goes no faster than 100.
    const NumberRange fps_range{0, static_cast<double>(mode == ViewRequest::animate ? MAX_ANIMATION_FPS : MAX_FRAME_RATE),
                                true};
    if (fps_text != nullptr) {
        const auto fps = read_number(fps_text, fps_range);
        if (!fps)
            return usage_error(number_problem("--fps", fps_range, fps_text));
        options.fps = *fps;
    }
    options.request = mode;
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
    const std::size_t names_needed = to_stdout ? 1 : 2;
    if (scan.operands.size() != names_needed)
        return usage_error(scan.operands.size() < names_needed ? "missing file name"
                                                               : std::string(mode_name(mode)) + " takes no output file");
    options.frame_file = scan.operands[0];
    options.picture_file = names_needed == 2 ? scan.operands[1] : nullptr;
    const std::string wrong_extension =
        mode == ViewRequest::render    ? extension_problem("the contact sheet", "PNG", ".png", options.picture_file)
        : mode == ViewRequest::animate ? extension_problem("--animate", "GIF", ".gif", options.picture_file)
                                       : "";
    if (!wrong_extension.empty())
        return usage_error(wrong_extension);
    if (mode == ViewRequest::video && !container_of(options.picture_file, options.container))
        return usage_error(std::string("--video: the name of the video must end in .mp4, .mkv, .webm or .mov: ") +
                           options.picture_file);
    return options;
}
