// Running ffprobe and reading its "key=value" lines.
#include "video_probe.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ffmpeg_child.h"
#include "ffmpeg_commands.h"

namespace {

constexpr std::size_t KEPT_BYTES = 1 << 16;

}  // namespace

bool probe_video(const VideoOptions& options, VideoContents& contents) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    ChildProcess ffprobe;
    if (!start_ffmpeg(ffprobe, probe_command(options), pipes, options.video))
        return false;
    std::string told;
    collect_output(ffprobe.stdout_fd(), told, KEPT_BYTES);
    const ChildEnd end = ffprobe.wait();
    if (end.outcome == ChildOutcome::interrupted)
        return false;  // the run says so
    if (end.outcome != ChildOutcome::succeeded) {
        report_ffmpeg_failure(options.video, "ffprobe", ffprobe, end);
        return false;
    }
    std::istringstream lines(told);
    std::string type;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Sections are marked, "[STREAM]" and "[FORMAT]", where ffprobe says so.
        if (line == "[FORMAT]")
            type = "format";
        if (line.rfind("codec_type=", 0) == 0)
            type = line.substr(11);
        if (type == "video" && line.rfind("r_frame_rate=", 0) == 0) {
            contents.whole_picture_rate = line.size() > 15 && line.compare(line.size() - 2, 2, "/1") == 0 &&
                                          line.substr(13) != "0/1";
            contents.picture_rate = std::strtol(line.c_str() + 13, nullptr, 10);
        }
        if (type == "video" && line.rfind("start_time=", 0) == 0)
            contents.picture_start = std::strtod(line.c_str() + 11, nullptr);
        if (type == "video" && line.rfind("width=", 0) == 0)
            contents.picture_width = std::atoi(line.c_str() + 6);
        if (type == "video" && line.rfind("height=", 0) == 0)
            contents.picture_height = std::atoi(line.c_str() + 7);
        if (type == "video" && line.rfind("pix_fmt=", 0) == 0)
            contents.pixel_format = line.substr(8);
        if (type == "video" && line.rfind("time_base=1/", 0) == 0)
            contents.time_base_den = std::strtol(line.c_str() + 12, nullptr, 10);
        if (line == "codec_type=video")
            contents.has_picture = true;
        else if (line == "codec_type=audio")
            contents.has_sound = true;
        else if (line.rfind("duration=", 0) == 0)
            contents.duration_seconds = std::strtod(line.c_str() + 9, nullptr);
        else if (type == "format" && line.rfind("start_time=", 0) == 0)
            contents.file_start = std::strtod(line.c_str() + 11, nullptr);
    }
    return true;
}

void PictureTimesProbe::start(const VideoOptions& options) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    started_ = ffprobe_.start(picture_times_command(options), pipes) == ChildStart::started;
}

bool PictureTimesProbe::finish(VideoContents& contents) {
    if (!started_)
        return false;
    started_ = false;
    std::string told;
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
        if (*end == ',' && end[1] == 'K')
            contents.key_frame_times.push_back(t);
    }
    // Packets come in decoding order; frames are shown in time order.
    std::sort(times.begin(), times.end());
    std::sort(contents.key_frame_times.begin(), contents.key_frame_times.end());
    contents.picture_times = std::move(times);
    return !contents.picture_times.empty();
}
