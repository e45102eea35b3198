// Running ffprobe and reading its "key=value" lines.
#include "video_probe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ffmpeg_child.h"
#include "ffmpeg_commands.h"
#include "platform/console.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/input_file.h"

namespace {

// Runs ffprobe in two ways: probe_video waits for a short answer and sorts it into VideoContents,
// while PictureTimesProbe starts a longer run that goes on beside other work until finish()
// collects it. Both read the child's output to its end before they wait for it, since a child with
// a full pipe would never finish. The answers are parsed a line at a time, and what a line means
// can depend on the section it stands in. is_animated_webp goes by the format name, so probe_video
// has to come before it.
constexpr std::size_t KEPT_BYTES = 1 << 16;

}  // namespace

namespace {

// ffprobe's keys, each once: a line is "key=value".
constexpr char RATE_KEY[] = "r_frame_rate=";
// Found in streams and in the format section alike: the section decides whether it sets
// picture_start or file_start.
constexpr char START_KEY[] = "start_time=";
constexpr char WIDTH_KEY[] = "width=";
constexpr char HEIGHT_KEY[] = "height=";
constexpr char PIXEL_FORMAT_KEY[] = "pix_fmt=";
// The "1/" is part of the key, so the value is the denominator alone: 90000 for
// "time_base=1/90000". A time base with another numerator does not match and leaves the field as
// it was.
constexpr char TIME_BASE_KEY[] = "time_base=1/";
constexpr char DURATION_KEY[] = "duration=";
constexpr char FORMAT_NAME_KEY[] = "format_name=";
constexpr char TYPE_KEY[] = "codec_type=";
constexpr char DURATION_TAG_KEY[] = "TAG:DURATION=";

// The value of `line` when it holds `key` (with its '='), or nullptr.
template <std::size_t N>
const char* value_of(const std::string& line, const char (&key)[N]) {
    // N counts the key's closing zero, so N - 1 is its length: 6 for "width=". Matching at the
    // line's start keeps "coded_width=" from passing for it. The result points into `line` and is
    // good only until that changes.
    return line.compare(0, N - 1, key) == 0 ? line.c_str() + (N - 1) : nullptr;
}

// One picture read by ffmpeg's image demuxers ("png_pipe", "jpeg_pipe";
// "image2" for some), not a series and not a video.
bool is_still_format(const std::string& name) {
    const std::string pipe = "_pipe";
    // The size is compared first so that the subtraction cannot wrap below zero for a short name.
    return name == "image2" || (name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0);
}

// A line of the picture's stream.
void read_picture_line(const std::string& line, VideoContents& contents) {
    // Used only when the stream's own duration gave nothing: "N/A" is read as 0, which stands for
    // not known.
    if (const char* v = value_of(line, DURATION_TAG_KEY))
        if (contents.stated_picture_seconds == 0)
            contents.stated_picture_seconds = seconds_of(v);
    if (const char* v = value_of(line, RATE_KEY)) {
        const std::string rate = v;
        // "25/1" is a whole rate and "30000/1001" is not; "0/1" is left out because it tells no
        // rate.
        contents.whole_picture_rate = rate.size() > 2 && rate.compare(rate.size() - 2, 2, "/1") == 0 && rate != "0/1";
        char* slash = nullptr;
        // Only the numerator, so it is the rate itself just where whole_picture_rate is set. For
        // "30000/1001" it is 30000, and rate_num and rate_den keep the exact fraction. strtol
        // leaves `slash` at the first character after the digits; without a slash there the
        // denominator is 1.
        contents.picture_rate = std::strtol(v, &slash, 10);
        contents.rate_num = contents.picture_rate;
        contents.rate_den = *slash == '/' ? std::strtol(slash + 1, nullptr, 10) : 1;
    }
    if (const char* v = value_of(line, START_KEY))
        contents.picture_start = std::strtod(v, nullptr);
    if (const char* v = value_of(line, WIDTH_KEY))
        contents.picture_width = std::atoi(v);
    if (const char* v = value_of(line, HEIGHT_KEY))
        contents.picture_height = std::atoi(v);
    if (const char* v = value_of(line, PIXEL_FORMAT_KEY))
        contents.pixel_format = v;
    if (const char* v = value_of(line, TIME_BASE_KEY))
        contents.time_base_den = std::strtol(v, nullptr, 10);
}

// What ffprobe told, a "key=value" line at a time, section by section.
void read_probe_lines(const std::string& told, const VideoPlan& plan, VideoContents& contents) {
    std::istringstream lines(told);
    std::string type;
    for (std::string line; std::getline(lines, line);) {
        // Windows programs may end lines with "\r\n", and getline takes off only the "\n"; the
        // rest would spoil the comparison with "[FORMAT]".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Sections are marked, "[STREAM]" and "[FORMAT]", where ffprobe says so.
        if (line == "[FORMAT]")
            type = "format";
        if (const char* v = value_of(line, TYPE_KEY)) {
            // Holds until the next codec_type or "[FORMAT]", so a stream's keys are credited to it
            // only when they follow its codec_type line.
            type = v;
            contents.has_picture = contents.has_picture || type == "video";
            contents.has_sound = contents.has_sound || type == "audio";
        }
        if (const char* v = value_of(line, DURATION_KEY)) {
            contents.duration_seconds = std::strtod(v, nullptr);  // the format's comes last
            // Taken while `type` is still the picture's, because duration_seconds is overwritten
            // by the sections that follow.
            if (type == "video" && contents.stated_picture_seconds == 0)
                contents.stated_picture_seconds = contents.duration_seconds;
        }
        if (type == "format") {
            if (const char* v = value_of(line, START_KEY))
                contents.file_start = std::strtod(v, nullptr);
            if (const char* v = value_of(line, FORMAT_NAME_KEY)) {
                contents.format_name = v;
                // A numbered series is read by "image2" as well, so the format name alone would
                // make it a still.
                contents.still_picture = plan.kind != VideoKind::series && is_still_format(v);
            }
        }
        if (type == "video")
            read_picture_line(line, contents);
    }
}

}  // namespace

// Answers false whenever it cannot tell: for another format, a file that does not open, or one too
// short to hold the flags. They are the byte at offset 20, after four 4-byte fields and the
// chunk's size, hence 21 bytes to read.
bool is_animated_webp(const VideoPlan& plan, const VideoContents& contents) {
    // "RIFF" size "WEBP" "VP8X" size, then the flags: 0x02 is animation.
    constexpr std::size_t HEADER = 21;
    constexpr unsigned char ANIMATION = 0x02;
    if (contents.format_name != "webp_pipe")
        return false;
    const FileDescriptor picture(open_for_reading(plan.input.c_str()));
    if (!picture.is_open())
        return false;
    std::uint8_t header[HEADER] = {};
    std::size_t got = 0;
    int error = 0;
    read_fully(picture.get(), header, HEADER, got, error);
    return got == HEADER && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WEBPVP8X", 8) == 0 &&
           (header[20] & ANIMATION) != 0;
}

bool probe_video(const VideoOptions& options, const VideoPlan& plan, VideoContents& contents) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    ChildProcess ffprobe;
    if (!reported(start_ffmpeg(ffprobe, probe_command(options, plan), pipes, options.video)))
        return false;
    std::string told;
    collect_output(ffprobe.stdout_fd(), told, KEPT_BYTES);
    const ChildEnd end = ffprobe.wait();
    // Checked before the general failure, so that an interrupt is not also reported as a fault of
    // ffprobe or the video.
    if (end.outcome == ChildOutcome::interrupted)
        return false;  // the run says so
    if (end.outcome != ChildOutcome::succeeded) {
        report_failure(ffmpeg_failure(options.video, "ffprobe", ffprobe, end));
        return false;
    }
    // Parsed only after ffprobe ended well, so a broken answer never reaches `contents`.
    read_probe_lines(told, plan, contents);
    return true;
}

void PictureTimesProbe::start(const VideoPlan& plan) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    // A failed launch is not reported, only remembered: finish() then answers false.
    started_ = !launch_ffmpeg(ffprobe_, picture_times_command(plan), pipes);
}

bool PictureTimesProbe::finish(VideoContents& contents) {
    if (!started_)
        return false;
    // Cleared before the work, so a second call answers false instead of waiting for the same
    // child again.
    started_ = false;
    std::string told;
    // In effect without a limit, unlike probe_video's: there is a line for each packet, and a list
    // cut short would pass for a shorter video.
    collect_output(ffprobe_.stdout_fd(), told, static_cast<std::size_t>(-1) / 4);
    if (ffprobe_.wait().outcome != ChildOutcome::succeeded)
        return false;
    std::istringstream lines(told);
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) {
        char* end = nullptr;
        const double t = std::strtod(line.c_str(), &end);
        if (end == line.c_str())
            return false;  // a packet without a time ("N/A")
        times.push_back(t);
        // A line such as "1.040000,K__" is a key frame at 1.04 seconds. strtod stopped at the
        // comma, and looking one character past it stays within the text's closing zero.
        if (*end == ',' && end[1] == 'K')
            contents.key_frame_times.push_back(t);
    }
    // Packets come in decoding order; frames are shown in time order.
    std::sort(times.begin(), times.end());
    std::sort(contents.key_frame_times.begin(), contents.key_frame_times.end());
    contents.picture_times = std::move(times);
    // A run that ended well but listed no packets tells nothing, so it counts as a failure too.
    return !contents.picture_times.empty();
}
