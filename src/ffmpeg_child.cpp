// Starting ffmpeg and ffprobe, and telling their failures as ours.
#include "ffmpeg_child.h"

#include <algorithm>
#include <cerrno>


// Builds the common parts of an ffmpeg command line, starts the child and turns failures into
// one-line messages. launch_ffmpeg hands a failure back as a value, which start_ffmpeg passes to
// report_start_failure; a caller that must stay silent uses launch_ffmpeg and reports later. In
// both, an empty optional means the child is running.
std::vector<std::string> ffmpeg_quiet_start() {
    return {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error"};
}

std::string ffmpeg_file_name(const std::string& name) { return "file:" + name; }

std::optional<FfmpegStartFailure> launch_ffmpeg(ChildProcess& child, const std::vector<std::string>& argv,
                                                const ChildPipes& pipes) {
    // argv must not be empty, since its first element names the program in a later message.
    FfmpegStartFailure failure{argv.front()};
    switch (child.start(argv, pipes)) {
    case ChildStart::started: return std::nullopt;
    case ChildStart::not_found: failure.not_found = true; break;
    // errno is saved at once, before another call can overwrite it.
    case ChildStart::failed: failure.errnum = errno; break;
    }
    return failure;
}

Failure start_failure(const std::string& name, const FfmpegStartFailure& failure) {
    if (failure.not_found)
        return not_found(failure.program);
    return {name, "cannot start " + failure.program, failure.errnum};
}

Result<bool> start_ffmpeg(ChildProcess& child, const std::vector<std::string>& argv, const ChildPipes& pipes,
                          const std::string& name) {
    if (const auto failure = launch_ffmpeg(child, argv, pipes))
        return {false, start_failure(name, *failure)};
    return true;
}

Failure not_found(const std::string& program) {
    return {program, "not found; install it (Debian: apt-get install ffmpeg; Windows: put " + program + ".exe on the PATH)"};
}

Failure ffmpeg_line_failure(const std::string& name, const std::string& program, const std::string& line) {
    return {name, program + ": " + line};
}

namespace {

// What ffmpeg says after the line that names the cause, in every version
// we know: the lines that say only that something failed; and its banner,
// where a build prints it all the same.
const char* const FOLLOW_ON_STARTS[] = {
    "ffmpeg version ",
    "Error reinitializing filters",
    "Failed to inject frame into filter network",
    "Error while processing the decoded data",
    "Error while filtering",
    "Error initializing output stream",
    "Error initializing filters",
    "Error configuring filters",
    "Error opening filters",
    "Error opening output file",
    "Error marking filters as finished",
    "Error sending frames to consumers",
    "Error while opening encoder",
    "Nothing was written into output file",
    "Conversion failed",
    "Task finished with error code",
    "Terminating thread with return code",
};

bool is_follow_on(const std::string& line) {
    for (const char* start : FOLLOW_ON_STARTS)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// "[AVFilterGraph @ 0x55d0c4a1b2c0] No such filter" without the part of
// ffmpeg that said it, a name and an address the user has no use for:
// "No such filter".
std::string without_speaker(const std::string& line) {
    const std::size_t at = line.find(" @ 0x");
    const std::size_t close = line.find("] ");
    if (line.empty() || line[0] != '[' || at == std::string::npos || close == std::string::npos || close < at)
        return line;
    return line.substr(close + 2);
}

// The lines of ffmpeg's error output that say something, each without
// its trailing blanks and without the part of ffmpeg that said it.
std::vector<std::string> said_lines(const std::string& error_output) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < error_output.size();) {
        std::size_t end = error_output.find_first_of("\r\n", from);
        if (end == std::string::npos)
            end = error_output.size();
        std::string line = error_output.substr(from, end - from);
        from = end + 1;
        const std::size_t last_char = line.find_last_not_of(" \t");
        if (last_char == std::string::npos)
            continue;
        line.erase(last_char + 1);
        lines.push_back(without_speaker(line));
    }
    return lines;
}

}  // namespace

std::size_t error_lines(const std::string& error_output) {
    const std::vector<std::string> lines = said_lines(error_output);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return !is_follow_on(line); }));
}

std::string cause_line(const std::string& error_output) {
    const std::vector<std::string> lines = said_lines(error_output);
    const auto cause = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return !is_follow_on(line); });
    return cause != lines.end() ? *cause : lines.empty() ? "" : lines.back();
}

std::string ffmpeg_failure_line(const ChildProcess& child, const ChildEnd& end) {
    const std::string line = cause_line(child.error_output());
    return line.empty() ? child.failure_line(end) : line;
}

Failure ffmpeg_failure(const std::string& name, const std::string& program, const ChildProcess& child,
                       const ChildEnd& end) {
    return ffmpeg_line_failure(name, program, ffmpeg_failure_line(child, end));
}
