// Starting ffmpeg and ffprobe, and telling their failures as ours.
#include "ffmpeg_child.h"

#include <cerrno>

#include "platform/console.h"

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

void report_start_failure(const char* name, const FfmpegStartFailure& failure) {
    if (failure.not_found)
        report_not_found(failure.program);
    else
        report_failure(name, ("cannot start " + failure.program).c_str(), failure.errnum);
}

bool start_ffmpeg(ChildProcess& child, const std::vector<std::string>& argv, const ChildPipes& pipes,
                  const char* name) {
    const auto failure = launch_ffmpeg(child, argv, pipes);
    if (failure)
        report_start_failure(name, *failure);
    return !failure;
}

void report_not_found(const std::string& program) {
    // The program's own name leads the message here, not the file being worked on; for ffprobe the
    // Windows hint becomes ffprobe.exe while the Debian package stays ffmpeg.
    report_failure(program.c_str(), ("not found; install it (Debian: apt-get install ffmpeg; Windows: put " + program +
                                     ".exe on the PATH)").c_str());
}

void report_ffmpeg_line(const char* name, const std::string& program, const std::string& line) {
    report_failure(name, (program + ": " + line).c_str());
}

void report_ffmpeg_failure(const char* name, const std::string& program, const ChildProcess& child,
                           const ChildEnd& end) {
    report_ffmpeg_line(name, program, child.failure_line(end));
}
