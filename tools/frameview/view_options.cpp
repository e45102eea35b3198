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

// Turns argc and argv into one ViewOptions, or into a problem text that ends the run. The option
// table built by declarations() holds references into a GivenViewOptions, so scanning the
// arguments fills that object directly. Checks that depend on the mode wait until the scan is
// over, because the mode's option may come last: settle_mode() fixes the mode, rate, scale and
// sound, then take_names() fits the file names to that mode. Helpers report by string, where an
// empty one means no problem. The usage and help texts are built from the same table.
const char VIEW_VERSION_TEXT[] = "frameview " FRAMEPACK_VERSION "\n";

namespace {

// The whole of `text` as a number, or false.
bool parse_whole_number(const char* begin, const char* end, std::uint64_t& value) {
    // from_chars takes no leading space or sign for an unsigned type and reports overflow through
    // ec. Requiring ptr == end refuses trailing text: "12x" stops at the x and fails.
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && ptr == end;
}

// Splits at the first dash: "5-9" gives 5 and 9, and "7" gives 7 and 7. "-5" and "5-" fail because
// one side is empty, and "1-2-3" fails because "2-3" is not a whole number. The options may be
// partly written when this returns false, so the caller has to drop them.
bool parse_frame_range(const char* text, ViewOptions& options) {
    const char* end = text + std::strlen(text);
    const char* dash = std::strchr(text, '-');
    const char* first_end = dash != nullptr ? dash : end;
    if (!parse_whole_number(text, first_end, options.first_frame))
        return false;
    // Set before the second number is read, so a single K becomes the inclusive range K to K.
    options.last_frame = options.first_frame;
    if (dash != nullptr && !parse_whole_number(dash + 1, end, options.last_frame))
        return false;
    options.frames_given = true;
    // A reversed range such as "9-5" is refused here, after both numbers were read.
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
    // Searching for separators along with the dot keeps a dot in a directory name from counting:
    // in "out.d/sheet" the last hit is the slash, so the name has no extension and passes.
    const std::size_t dot = out.find_last_of("./\\");
    if (dot == std::string::npos || out[dot] != '.')
        return "";
    std::string given = out.substr(dot);
    // Lower case lets "A.PNG" match ".png". The cast to unsigned char is needed because tolower is
    // undefined for negative values, which a plain char may hold.
    for (char& c : given)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Just the extensions in the table can be refused; an unknown one such as ".out" passes. With
    // --animate, "a.png" gives "--animate writes GIF, not PNG", while "a.jpeg", which has no
    // format name in the table, is reported as "jpeg".
    for (const PictureExtension& known : PICTURE_EXTENSIONS)
        if (given == known.extension && given != extension)
            return std::string(mode) + " writes " + format + ", not " +
                   (known.format != nullptr ? known.format : given.substr(1)) + "; name the file " + extension +
                   " (or give it no extension): " + out;
    return "";
}


bool ends_with(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The strict > means a name that is nothing but the suffix does not match, and it also keeps
    // the subtraction from wrapping below zero.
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
            // Written on a match alone, so a refused name leaves the caller's container as it was.
            container = k.container;
            return true;
        }
    return false;
}

// The options given, to check which go with the mode chosen.
struct Given {
    // These record that an option was typed, not its value: "--scale 3" counts as given although 3
    // is also the default.
    bool columns = false, scale = false, fps = false, every = false, no_sound = false, summary = false;
};

const char* mode_name(ViewRequest request) {
    switch (request) {
    case ViewRequest::animate: return "--animate";
    case ViewRequest::video: return "--video";
    case ViewRequest::info: return "--info";
    case ViewRequest::export_frames: return "--export";
    case ViewRequest::export_side: return "--export-side";
    // The contact sheet is the mode without an option of its own, so it gets a description that
    // still reads well inside the messages.
    default: return "the contact sheet";
    }
}

// Why an option given does not go with the mode, or "".
std::string mismatch(ViewRequest mode, const Given& given) {
    // The first misfit found is the one reported. --frames is not tested because it goes with all
    // the modes.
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
    // --info takes a rate just for its summary, so "--info --fps 10" is refused while "--info
    // --summary --fps 10" passes.
    if (given.fps && !(animate || video || (info && given.summary)))
        return "--fps goes with --animate, --video or --info --summary";
    return "";
}

}  // namespace

namespace {

// Where each option's value goes, before the options are checked against
// the mode.
struct GivenViewOptions {
    ViewOptions options;
    ViewRequest mode = ViewRequest::render;
    bool mode_given = false;
    Given given;
    // Held in 64 bits while being read; settle_mode() narrows them once their ranges have been
    // applied.
    std::uint64_t scale = DEFAULT_SCALE, columns = DEFAULT_COLUMNS;
    const char* fps_text = nullptr;  // read once the mode, and so its range, is known
    bool mode_flag = false;          // where a mode's flag goes; the mode itself is `mode`
};

// The option, its being given noted in `given`.
OptionDeclaration noted(OptionDeclaration option, bool& given) {
    // The earlier handler is copied out first, since the new one replaces it in option.take and
    // still has to call it. `given` is captured by reference and must outlive the returned option.
    auto take = option.take;
    option.take = [take, &given](const char* value) {
        given = true;
        return take ? take(value) : std::string();
    };
    return option;
}

// The option of a mode: that mode, unless another one was given before.
OptionDeclaration mode_option(OptionDeclaration option, ViewRequest mode, GivenViewOptions& asked) {
    auto take = option.take;
    const std::string name = option.name;
    option.take = [take, mode, name, &asked](const char* value) {
        // mode_given is needed because `mode` starts as render, which would otherwise clash with
        // the first mode option. Repeating a mode is accepted; "--animate --video" gives
        // "--animate and --video do not go together". The test comes before the wrapped handler,
        // so a refused mode stores no value.
        if (asked.mode_given && asked.mode != mode)
            return std::string(mode_name(asked.mode)) + " and " + name + " do not go together";
        asked.mode = mode;
        asked.mode_given = true;
        return take ? take(value) : std::string();
    };
    return option;
}

const NumberRange EVERY_RANGE{1, static_cast<double>(MAX_EVERY), false, true};
const NumberRange COLUMNS_RANGE{1, MAX_COLUMNS, false, true};
const NumberRange SCALE_RANGE{1, MAX_SCALE, false, true};

// The options, each once, with their kinds and where their values go: the
// scan, --help and the errors come from here.
std::vector<OptionDeclaration> declarations(GivenViewOptions& asked) {
    // The handlers returned keep references into `asked`, so it must stay alive and in place for
    // as long as the table is used.
    ViewOptions& view = asked.options;
    // Four mode options share this one bool as the place their flag is written; which mode was
    // chosen is read from asked.mode instead.
    bool& unused = asked.mode_flag;
    return {
        other_option("--frames", "FIRST-LAST", ("frames to show, or a single frame K (default: the\nfirst " + std::to_string(DEFAULT_FRAME_LIMIT) +
                      " on a sheet, all of them otherwise)")
                         .c_str(),
                     [&view](const char* value) {
                         return parse_frame_range(value, view)
                                    ? std::string()
                                    : std::string("--frames: expects FIRST-LAST or K, FIRST <= LAST: ") + value;
                     }),
        noted(number_option("--every", "N", "one record in N (sheet, animation, --info)", EVERY_RANGE, view.every), asked.given.every),
        noted(number_option("--columns", "N", ("frames per row of the sheet (default " + std::to_string(DEFAULT_COLUMNS) + ")").c_str(),
                            COLUMNS_RANGE, asked.columns),
              asked.given.columns),
        noted(number_option("--scale", "N",
                            ("pixels per sample, 1 to " + std::to_string(MAX_SCALE) + " (default " +
                             std::to_string(DEFAULT_SCALE) + "; " + std::to_string(DEFAULT_ANIMATION_SCALE) +
                             " with\n--animate, " + std::to_string(DEFAULT_VIDEO_SCALE) + " with --video)")
                                .c_str(),
                            SCALE_RANGE, asked.scale),
              asked.given.scale),
        mode_option(flag_option("--animate", "write an animated GIF that loops forever instead", unused), ViewRequest::animate, asked),
        mode_option(flag_option("--video", "write a video, the side data as its sound", unused), ViewRequest::video, asked),
        flag_option("--no-sound", "with --video: no sound track", asked.given.no_sound),
        noted(text_option("--fps", "N", ("frames per second: above 0 up to " + std::to_string(MAX_ANIMATION_FPS) + " with --animate,\nup to " +
                           std::to_string(MAX_FRAME_RATE) + " with --video and --summary (default " +
                           std::to_string(DEFAULT_FPS) + ")")
                              .c_str(),
                          asked.fps_text),
              asked.given.fps),
        mode_option(choice_option("--export", "write the pictures to standard output as 304x40\nframes",
                                  {{"pgm", StreamFormat::pgm}, {"raw", StreamFormat::raw}}, view.export_format),
                    ViewRequest::export_frames, asked),
        mode_option(flag_option("--export-side", "write the side data to standard output, 481 bytes\na record", unused),
                    ViewRequest::export_side, asked),
        mode_option(flag_option("--info", "print the record count and one line per frame instead", unused), ViewRequest::info, asked),
        flag_option("--summary", "with --info: one line for the whole file", asked.given.summary),
    };
}

ViewOptions usage_error(std::string problem) { return options_ending<ViewOptions>(CommandOutcome::usage_error, std::move(problem)); }

// The mode's own settings from what was given: its rate (any rate
// framepack-video makes, 29.97 among them; a GIF's delays are hundredths
// of a second, so it goes no faster than 100), scale and sound.  "" or the
// problem.
std::string settle_mode(GivenViewOptions& asked) {
    ViewOptions& view = asked.options;
    // Checked before the rate is read, so a --fps that does not belong to the mode is reported as
    // misplaced rather than as a bad number.
    const std::string problem = mismatch(asked.mode, asked.given);
    if (!problem.empty())
        return problem;
    const bool animate = asked.mode == ViewRequest::animate;
    // The rate's limits depend on the mode, which is why --fps was kept as text during the scan:
    // in "--fps 29.97 --video" the mode comes after the number. --info --summary shares the limits
    // of --video.
    const NumberRange fps_range{animate ? MIN_ANIMATION_FPS : 0,
                                static_cast<double>(animate ? MAX_ANIMATION_FPS : MAX_FRAME_RATE), !animate};
    // Null means --fps was not given, and view.fps keeps DEFAULT_FPS.
    if (asked.fps_text != nullptr) {
        const auto fps = read_number(asked.fps_text, fps_range);
        if (!fps)
            return number_problem("--fps", fps_range, asked.fps_text);
        view.fps = *fps;
    }
    view.request = asked.mode;
    // The narrowing loses nothing: the option ranges stop at 1024 columns and a scale of 16.
    view.columns = static_cast<std::uint32_t>(asked.columns);
    view.scale = static_cast<std::uint32_t>(asked.scale);
    // Asks whether --scale was typed, not whether it equals the default: --animate alone gets 2,
    // but "--animate --scale 3" keeps 3.
    if (!asked.given.scale && asked.mode == ViewRequest::animate)
        view.scale = DEFAULT_ANIMATION_SCALE;
    if (!asked.given.scale && asked.mode == ViewRequest::video)
        view.scale = DEFAULT_VIDEO_SCALE;
    view.sound = !asked.given.no_sound;
    view.summary = asked.given.summary;
    return "";
}

// The file names the mode takes, and whether OUT's name fits what it
// writes.  "" or the problem.
std::string take_names(ViewOptions& view, const std::vector<const char*>& operands) {
    // Relies on settle_mode() having stored the request.
    const ViewRequest mode = view.request;
    const bool to_stdout = mode == ViewRequest::info || mode == ViewRequest::export_frames || mode == ViewRequest::export_side;
    const std::size_t names_needed = to_stdout ? 1 : 2;
    // More than two names were refused before this call, so the "takes no output file" text is
    // reached just by the modes that write to standard output, as with "--info a b".
    if (operands.size() != names_needed)
        return operands.size() < names_needed ? "missing file name" : std::string(mode_name(mode)) + " takes no output file";
    view.frame_file = operands[0];
    // Null for the standard output modes, so the checks below must look at the mode before turning
    // this pointer into a string.
    view.picture_file = names_needed == 2 ? operands[1] : nullptr;
    const std::string wrong_extension =
        mode == ViewRequest::render    ? extension_problem("the contact sheet", "PNG", ".png", view.picture_file)
        : mode == ViewRequest::animate ? extension_problem("--animate", "GIF", ".gif", view.picture_file)
                                       : "";
    if (!wrong_extension.empty())
        return wrong_extension;
    // Unlike a picture, a video needs a known extension, because the container is chosen from it:
    // "clip.mkv" selects mkv.
    if (mode == ViewRequest::video && !container_of(view.picture_file, view.container))
        return std::string("--video: the name of the video must end in .mp4, .mkv, .webm or .mov: ") + view.picture_file;
    return "";
}

}  // namespace

std::string view_usage_text() {
    // The table needs an object to refer to even when nothing is scanned; this one stays at its
    // defaults.
    GivenViewOptions unused;
    return usage_text("frameview", declarations(unused),
                      {"[--frames] [--every] [--columns] [--scale] FRAME_FILE OUT.png",
                       "--animate [--fps] [--frames] [--every] [--scale] FRAME_FILE OUT.gif",
                       "--video [--fps] [--frames] [--scale] [--no-sound] FRAME_FILE OUT.mp4|.mkv|.webm|.mov",
                       "--export [--frames] FRAME_FILE", "--export-side [--frames] FRAME_FILE",
                       "--info [--summary [--fps]] [--frames] [--every] FRAME_FILE"});
}

std::string view_help_text() {
    GivenViewOptions unused;
    return view_usage_text() +
           "\n"
           "Renders the frames of a frame file as a PNG contact sheet, plays them as an\n"
           "animated GIF with --animate or as a video with its sound with --video, writes\n"
           "them to standard output as frames framepack --stdin takes back with --export,\n"
           "or summarizes them with --info.\n"
           "\n" +
           option_help(declarations(unused)) + "\n" + exit_status_text("if the input or the output failed");
}

ViewOptions parse_view_options(int argc, const char* const* argv) {
    GivenViewOptions asked;
    // The scan writes the values into `asked` through the table's handlers; `scan` itself is used
    // for the outcome, the problem and the file names.
    const OptionScan scan = scan_options(declarations(asked), argc, argv);
    // An outcome other than run ends here, before the mode and the file names are checked.
    if (outcome_of(scan) != CommandOutcome::run)
        return options_ending<ViewOptions>(outcome_of(scan), scan.problem);
    if (scan.operands.size() > 2)
        return usage_error(std::string("too many file names: ") + scan.operands[2]);
    std::string problem = settle_mode(asked);
    // Skipped after a problem, so the earlier message is kept and take_names() works on a settled
    // request.
    if (problem.empty())
        problem = take_names(asked.options, scan.operands);
    if (!problem.empty())
        return usage_error(problem);
    return asked.options;
}
