// Reading framepack-video's command line.  --last is read as framepack
// reads LAST_FRAME (decimal, leading zeros and all, clamped); every other
// number by the option table's one number reader.
#include "video_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame_format.h"
#include "frame_number.h"
#include "option_table.h"
#include "platform/file_identity.h"
#include "version.h"
#include "video_time.h"

// Turns the command line into a VideoOptions in two steps. The table from declarations() first
// writes each value into a GivenVideoOptions while scan_options goes through argv;
// read_video_options then checks what no option can judge alone, such as two options that
// contradict each other. The first problem found is the one reported, since the later checks run
// only while `problem` is empty. Rounding the frame rate comes last, because it depends on the
// sound chosen and changes the rate. The usage and help texts are made from the same table, so an
// option added there shows up in them too.
const char VIDEO_VERSION_TEXT[] = "framepack-video " FRAMEPACK_VERSION "\n";

namespace {


constexpr double MAX_GAMMA = 10;
constexpr double MAX_SHARPEN = 10;
constexpr double MAX_GAIN = 100;  // decibels either way
constexpr unsigned MAX_JOBS = 999;
constexpr double PERCENT = 100;

// Zero itself is shut out here, as the help says ("above 0"): a rate of 0 would give no frames.
const NumberRange FPS_RANGE{0, MAX_FRAME_RATE, true};
const NumberRange GAMMA_RANGE{0, MAX_GAMMA, true};
const NumberRange SHARPEN_RANGE{0, MAX_SHARPEN};
const NumberRange GAIN_RANGE{-MAX_GAIN, MAX_GAIN};
const NumberRange LOUDNESS_RANGE{-40, -5};
// Put together from the range and the default, so that the help follows when either changes. It
// has to stand below LOUDNESS_RANGE, since objects at this level are initialised in the order they
// are written.
const std::string LOUDNESS_HELP = "raise quieter sound to LUFS, " + number_text(LOUDNESS_RANGE.low) + " to " +
                                  number_text(LOUDNESS_RANGE.high) + " (default " + number_text(DEFAULT_LOUDNESS_LUFS) +
                                  "),\nor off to keep its level";
const NumberRange JOBS_RANGE{1, MAX_JOBS, false, true};
// One table for both uses: the words --dither accepts, and the word name_of finds for the default
// shown in the help.
const std::vector<std::pair<std::string, Dither>> DITHERS = {
    {"search", Dither::search}, {"diffusion", Dither::diffusion}, {"ordered", Dither::ordered}, {"none", Dither::none}};
const NumberRange SHARE_RANGE{0, PERCENT};
const NumberRange GREY_RANGE{0, 255};

// Gives the share of the way down the picture, 0 for the top and 1 for the bottom, so "30%"
// becomes 0.3. `automatic` is written on every call, whatever the text, while `at` keeps its old
// value when the text is refused.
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
        // A bare "%" has no number before it. The length is tested first because an empty text has
        // no last character to look at.
        if (length < 2 || text[length - 1] != '%')
            return false;
        // The number is read without its "%" and must lie from 0 to 100, so the share below stays
        // within 0 and 1.
        const auto share = read_number(std::string(text, length - 1).c_str(), SHARE_RANGE);
        if (!share)
            return false;
        at = *share / PERCENT;
    }
    return true;
}

// --levels auto, or LOW:HIGH: two greys with LOW below HIGH.
bool parse_levels(const std::string& text, double& low, double& high) {
    // The missing colon has to be caught before the text is split: npos + 1 wraps round to 0, and
    // the whole text would be read as the second grey.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const auto first = read_number(text.substr(0, colon).c_str(), GREY_RANGE);
    const auto second = read_number(text.substr(colon + 1).c_str(), GREY_RANGE);
    // Equal greys are refused along with swapped ones, as they leave no span to spread over the
    // levels: 16:235 passes, 235:16 and 16:16 do not.
    if (!first || !second || *first >= *second)
        return false;
    // Written only once both greys are good, so a refused text leaves the caller's values alone.
    low = *first, high = *second;
    return true;
}

// Follows the rule of the table's own callbacks: the result is the error text, and an empty one
// means the value was taken. With "auto" the two greys are left as they were.
std::string take_levels(const char* value, VideoOptions& options) {
    const std::string text = value;
    if (text == "auto")
        options.levels = Levels::automatic;
    else if (parse_levels(text, options.levels_low, options.levels_high))
        options.levels = Levels::fixed;
    else
        return "--levels: expects auto or two greys LOW:HIGH, such as 16:235: " + text;
    return "";
}

// Where each option's value goes, before the options are checked together.
struct GivenVideoOptions {
    VideoOptions options;
    // These three are kept apart from options.sound, which could hold only one choice:
    // choose_sound must see all that were given to tell which of them clash.
    const char* side = nullptr;
    bool no_sound = false, audio = false;
    // Needed because options.at is 0.5 by default, the same as --at middle, so the value cannot
    // tell whether the option was used.
    bool at = false;  // --at given
};

// The options, each once, with their kinds and where their values go: the
// scan, --help and the errors come from here.
std::vector<OptionDeclaration> declarations(GivenVideoOptions& given) {
    // A reference into `given`, which the lambdas below capture and use after this function has
    // returned. The table must therefore not outlive the GivenVideoOptions it was made for.
    // Defaults named in the help come from a fresh VideoOptions{}, not from `given`, so they stay
    // right whatever `given` holds.
    VideoOptions& options = given.options;
    return {
        number_option("--fps", "N",
                      ("frames per second, above 0 up to " + number_text(FPS_RANGE.high) + " (default " +
                       VideoOptions{}.fps_text + ")")
                          .c_str(),
                      FPS_RANGE, options.fps),
        choice_option("--fit", "fill the screen, cutting what sticks out (the default),\nfit it between black bars, or stretch it",
                      {{"crop", Fit::crop}, {"pad", Fit::pad}, {"stretch", Fit::stretch}}, options.fit),
        other_option("--at", "top|middle|bottom|P%|auto", "with crop: the rows kept (default middle), or the band\nthat follows the action",
                     [&options, &given](const char* value) {
                         given.at = true;
                         return parse_at(value, options.at, options.at_auto)
                                    ? std::string()
                                    : std::string("--at: expects top, middle, bottom, auto or a share such as 30%: ") + value;
                     }),
        choice_option("--dither", ("how the four greys are chosen (default " + name_of(DITHERS, VideoOptions{}.dither) + ")").c_str(),
                      DITHERS, options.dither),
        other_option("--levels", "auto|LOW:HIGH", "spread each scene's greys, or LOW to HIGH, over the\nfour levels",
                     [&options](const char* value) { return take_levels(value, options); }),
        number_option("--gamma", "G", "above 1 brightens the middle greys, below 1 darkens", GAMMA_RANGE, options.gamma),
        number_option("--sharpen", "AMOUNT", "sharpen after the scaling, 0 to 10 (such as 0.5)", SHARPEN_RANGE, options.sharpen),
        text_option("--side", "FILE", "side data from FILE, 481 bytes a frame, not the sound", given.side),
        joining(flag_option("--no-sound", "silence as the side data", given.no_sound)),
        joining(flag_option("--audio", "the video's sound as the side data (the default)", given.audio)),
        other_option("--gain", "DB", "make the sound louder by DB decibels (or softer)",
                     [&options](const char* value) {
                         const auto gain = read_number(value, GAIN_RANGE);
                         // The number is written back as text, so 0 still gives a text that is not
                         // empty: --gain 0 counts as a gain when choose_sound checks it. The empty
                         // text left by a bad number means the same as no gain, but the error
                         // returned with it tells the two apart.
                         options.gain = gain ? number_text(*gain) : "";
                         return gain ? std::string() : number_problem("--gain", GAIN_RANGE, value);
                     }),
        other_option("--loudness", "LUFS|off", LOUDNESS_HELP.c_str(),
                     [&options](const char* value) {
                         if (std::string(value) == "off") {
                             // "off" is no number, so it is taken out before the number reader
                             // sees it. An empty target is how the options say that the level is
                             // kept.
                             options.loudness_target.reset();
                             return std::string();
                         }
                         const auto target = read_number(value, LOUDNESS_RANGE);
                         // A bad number leaves the target empty too, just as "off" does; only the
                         // error text returned beside it makes the difference.
                         options.loudness_target = target;
                         return target ? std::string() : number_problem("--loudness", LOUDNESS_RANGE, value) + " (or off)";
                     }),
        flag_option("--normalize", "bring the sound to the loudness whether above or below", options.normalize),
        time_option("--start", "TIME", "begin at TIME (90, 1:30, 0:01:30.5)", options.start),
        time_option("--duration", "TIME", "take TIME of the video", options.duration),
        text_option("--filter", "FILTERS", "ffmpeg video filters of your own, before the scaling", options.filter),
        other_option("--last", "LAST", "stop after frame LAST",
                     [&options](const char* value) {
                         // No text is refused here, so that --last agrees with framepack's
                         // LAST_FRAME: "7abc" is 7 and "abc" is 0.
                         options.last_frame = parse_last_frame_number(value);
                         return std::string();
                     }),
        number_option("--jobs", "N", "decode the picture in N processes at once, and search\nfor its levels on up to N threads (default: as many as\nthe cores and the memory allow)",
                      JOBS_RANGE, options.jobs),
        flag_option("--quiet", "no status line, no progress text and no notes", options.quiet),
        flag_option("--force", "replace a FRAME_FILE that is there and no frame file", options.force),
    };
}

// What a FRAME_FILE's extension says it is, when it names a format that is
// no frame file: a video, a picture or a sound; nullptr otherwise.
const char* media_kind_of(const std::string& name) {
    static const struct {
        const char* kind;
        std::vector<const char*> extensions;
    } kinds[] = {
        {"a video", {"mp4", "m4v", "mkv", "webm", "mov", "avi", "ts", "mts", "m2ts", "mpg", "mpeg", "flv", "wmv", "ogv", "3gp", "nut"}},
        {"a picture", {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "pgm", "ppm"}},
        {"a sound", {"wav", "mp3", "aac", "m4a", "flac", "ogg", "opus", "wma", "aiff"}},
    };
    // Only the part after the last slash or backslash counts, so a dot in a folder's name is not
    // taken for an extension: "clips.mp4/out" has none.
    const std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    const std::size_t dot = base.rfind('.');
    // A name that begins with its only dot, such as ".mp4", is a hidden file without an extension.
    if (dot == std::string::npos || dot == 0)
        return nullptr;
    std::string extension = base.substr(dot + 1);
    // Lower case first, so "Film.MP4" is found as "mp4". The cast to unsigned char is needed
    // because tolower is undefined for the negative values a plain char can have.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The result points at a string literal in the table, so it stays valid for the caller.
    for (const auto& k : kinds)
        for (const char* e : k.extensions)
            if (extension == e)
                return k.kind;
    return nullptr;
}

VideoOptions usage_error(std::string problem) { return options_ending<VideoOptions>(CommandOutcome::usage_error, std::move(problem)); }

// What the sound's side data is, and whether the options that choose it
// go together; "" when they do.
std::string choose_sound(GivenVideoOptions& given) {
    VideoOptions& options = given.options;
    if (given.side != nullptr && given.no_sound)
        return "--side and --no-sound do not go together";
    // --audio only asks for the default, so it changes nothing below; it is kept to be refused
    // beside an option that asks for something else.
    if (given.audio && (given.side != nullptr || given.no_sound))
        return std::string("--audio and ") + (given.side != nullptr ? "--side" : "--no-sound") + " do not go together";
    options.side_file = given.side;
    // The order of these tests settles no conflict, since --side with --no-sound was turned away
    // above. The checks that follow need options.sound set first.
    options.sound = given.side != nullptr ? SoundFrom::file : given.no_sound ? SoundFrom::silence : SoundFrom::video;
    // The loudness target is not tested here: it has a value by default, so it cannot show whether
    // the user gave --loudness.
    if ((!options.gain.empty() || options.normalize) && options.sound != SoundFrom::video)
        return "--gain and --normalize are for the video's sound";
    if (options.normalize && !options.loudness_target)
        return "--normalize and --loudness off do not go together";
    return "";
}

// SIDE_DATA_SIZE samples a frame need a whole number of samples a second:
// another rate is rounded, with a note.  "" when the rate will do.
std::string round_rate_for_sound(VideoOptions& options) {
    // Sound from a file or silence has no sample rate to keep whole, so only the video's own sound
    // binds the frame rate.
    if (options.sound != SoundFrom::video || options.fps == std::floor(options.fps))
        return "";
    // Rounds to the nearest whole rate, halves upwards: 29.97 becomes 30 and 12.5 becomes 13. A
    // rate below 0.5 becomes 0, which would leave no samples, and is refused instead.
    const long rounded = std::lround(options.fps);
    if (rounded == 0)
        return "--fps " + options.fps_text + " gives no sound samples a second (" + std::to_string(SIDE_DATA_SIZE) +
               " a frame); choose 1 or more, or --no-sound";
    // The note has to be made before fps_text is replaced, so that it names the rate the user
    // asked for: "--fps 29.97" with "converting at 30 fps".
    options.note_name = "--fps " + options.fps_text;
    options.note = "gives no whole number of sound samples a second (" + std::to_string(SIDE_DATA_SIZE) +
             " a frame); converting at " + std::to_string(rounded) + " fps";
    // The number and its text are two forms of one rate and must change together.
    options.fps = static_cast<double>(rounded);
    options.fps_text = std::to_string(rounded);
    return "";
}

}  // namespace

std::string video_usage_text() {
    // Nothing is scanned into this one; it only gives the table's references something to refer
    // to.
    GivenVideoOptions unused;
    return usage_text("framepack-video", declarations(unused), {"{options} VIDEO FRAME_FILE"});
}

std::string video_help_text() {
    GivenVideoOptions unused;
    return video_usage_text() +
           "\n"
           "Converts VIDEO into FRAME_FILE for the device: the picture scaled to " +
           std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_ROWS) +
           "\n"
           "with the video's own pixel shape, reduced to the four display greys and\n"
           "packed by framepack; the video's sound as each frame's side data, " +
           std::to_string(SIDE_DATA_SIZE) +
           "\n"
           "unsigned 8-bit mono samples.  FRAME_FILE is replaced only when the run ends\n"
           "well; an interrupt keeps the frames made so far only where FRAME_FILE\n"
           "was new.  Needs ffmpeg and ffprobe.\n"
           "\n" +
           option_help(declarations(unused)) + "\n" + exit_status_text();
}

VideoOptions read_video_options(int argc, const char* const* argv) {
    GivenVideoOptions given;
    const OptionScan scan = scan_options(declarations(given), argc, argv);
    // Help, version and a failed scan end here. What the scan had stored by then is dropped, and
    // the caller gets only the outcome and the problem.
    if (outcome_of(scan) != CommandOutcome::run)
        return options_ending<VideoOptions>(outcome_of(scan), scan.problem);
    VideoOptions& options = given.options;
    // Written from the number after the scan, so the text matches a given --fps;
    // round_rate_for_sound quotes it in its messages.
    options.fps_text = number_text(options.fps);
    if (scan.operands.size() > 2)
        return usage_error(std::string("too many file names: ") + scan.operands[2]);
    // Called first because it also sets options.sound, which the rate rounding at the end reads.
    std::string problem = choose_sound(given);
    // An empty duration means none was given. One that adds up to nothing, such as 0:00, would
    // take no part of the video; 1:30 is 90 seconds and passes.
    if (problem.empty() && !options.duration.empty() && seconds_of(options.duration) <= 0)
        problem = "--duration: expects a time above 0: " + options.duration;
    // More than two names have been refused already, so this catches one or none. Past the last
    // check there are exactly two, which is what makes the indexes below valid.
    if (problem.empty() && scan.operands.size() != 2)
        problem = "expects VIDEO and FRAME_FILE";
    if (problem.empty() && given.at && options.fit != Fit::crop)
        problem = "--at is for --fit crop: --fit pad and --fit stretch keep the whole picture";
    // A new frame file named like a video is a mistake made once too often:
    // a preview meant, or the names swapped.  (One that is there is checked
    // for what it holds, as every FRAME_FILE is.)
    if (problem.empty() && !options.force && scan.operands.size() == 2 && !identify_file(scan.operands[1]).known)
        if (const char* kind = media_kind_of(scan.operands[1]))
            problem = std::string(scan.operands[1]) + ": FRAME_FILE's name is that of " + kind +
                      "; name it .frames (or give --force)" +
                      (std::string(kind) == "a video" ? "; frameview --video makes a video of a frame file" : "");
    if (problem.empty())
        problem = round_rate_for_sound(options);
    if (!problem.empty())
        return usage_error(problem);
    // These are pointers, not copies: the texts behind them must live as long as the options.
    options.video = scan.operands[0];
    options.frame_file = scan.operands[1];
    return options;
}
