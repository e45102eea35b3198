// Running ffprobe and reading its "key=value" lines.
#include "video_probe.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "console.h"
#include "ffmpeg_commands.h"

namespace {

// Runs ffprobe to its end, keeps what it writes, then reads the kept lines into a VideoContents.
// Fields that ffprobe does not give keep the values the caller passed in.
constexpr std::size_t KEPT_BYTES = 1 << 16;

}  // namespace

bool probe_video(const VideoOptions& options, VideoContents& contents) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.from_stderr = true;
    ChildProcess ffprobe;
    const ChildStart started = start_child(probe_command(options), pipes, ffprobe);
    if (started == ChildStart::not_found) {
        report_failure("ffprobe", "not found; install it (Debian: apt-get install ffmpeg; Windows: put ffprobe.exe on the PATH)");
        return false;
    }
    if (started == ChildStart::failed) {
        report_failure(options.video, "cannot start ffprobe", errno);
        return false;
    }
    std::string said, told;
    // One pipe is read by a thread and the other here, at the same time; reading them in turn
    // could leave ffprobe blocked on a full pipe.
    std::thread listener = start_output_collector(ffprobe.stderr_fd, &said, KEPT_BYTES);
    ffprobe.stderr_fd = -1;
    collect_child_output(ffprobe.stdout_fd, &told, KEPT_BYTES);
    ffprobe.stdout_fd = -1;
    const int status = wait_child(ffprobe);
    // `said` belongs to the listener until this join, so the error text is read only after it.
    listener.join();
    if (status != 0) {
        const std::string line = last_line(said);
        report_failure(options.video, ("ffprobe: " + (line.empty() ? "failed with status " + std::to_string(status)
                                                                   : line)).c_str());
        return false;
    }
    std::istringstream lines(told);
    std::string type;
    for (std::string line; std::getline(lines, line);) {
        // Windows line ends leave a carriage return, which would make the whole-line comparisons
        // below fail.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Remembers which stream the following lines belong to, so a sound stream's rate or start
        // time is not taken for the picture's.
        if (line.rfind("codec_type=", 0) == 0)
            type = line.substr(11);
        if (type == "video" && line.rfind("r_frame_rate=", 0) == 0) {
            // "r_frame_rate=25/1" is whole and gives 25. "30000/1001" is not, and strtol stops at
            // the slash with 30000, so picture_rate means something only when this flag is true.
            contents.whole_picture_rate = line.size() > 15 && line.compare(line.size() - 2, 2, "/1") == 0 &&
                                          line.substr(13) != "0/1";
            contents.picture_rate = std::strtol(line.c_str() + 13, nullptr, 10);
        }
        if (type == "video" && line.rfind("start_time=", 0) == 0)
            contents.picture_start = std::strtod(line.c_str() + 11, nullptr);
        // The last duration line wins, and one that is not a number, such as "N/A", gives 0, which
        // stands for unknown.
        if (line == "codec_type=video")
            contents.has_picture = true;
        else if (line == "codec_type=audio")
            contents.has_sound = true;
        else if (line.rfind("duration=", 0) == 0)
            contents.duration_seconds = std::strtod(line.c_str() + 9, nullptr);
    }
    return true;
}
