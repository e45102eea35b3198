// Starting ffmpeg and ffprobe, and telling their failures as ours.
#include "ffmpeg_child.h"

#include <cerrno>

#include "platform/console.h"

std::vector<std::string> ffmpeg_quiet_start() {
    return {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error"};
}

std::string ffmpeg_file_name(const std::string& name) { return "file:" + name; }

bool start_ffmpeg(ChildProcess& child, const std::vector<std::string>& argv, const ChildPipes& pipes,
                  const char* name) {
    const std::string& program = argv.front();
    switch (child.start(argv, pipes)) {
    case ChildStart::started: return true;
    case ChildStart::not_found: report_not_found(program); return false;
    case ChildStart::failed: break;
    }
    report_failure(name, ("cannot start " + program).c_str(), errno);
    return false;
}

void report_not_found(const std::string& program) {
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
