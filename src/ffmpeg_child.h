// ffmpeg's habits, in one place for every program that runs it or ffprobe:
// how a file name reaches it, how it is started (missing, or failing to
// start, told as one failure) and how its failure is told (its own line
// that names the cause, as our message).  The program says them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/failure.h"

// The quiet start every ffmpeg command line begins with: no banner, no
// statistics, errors only.
std::vector<std::string> ffmpeg_quiet_start();

// A file name as ffmpeg takes it: "file:" keeps a name with a colon from
// being read as a protocol, and "-" from being standard input.
std::string ffmpeg_file_name(const std::string& name);

// Why ffmpeg (or ffprobe) did not start: not on the PATH, or the system's
// reason.
struct FfmpegStartFailure {
    std::string program;
    bool not_found = false;
    int errnum = 0;
};

// Starts `argv` (argv[0] is ffmpeg or ffprobe) with `pipes`; what kept it
// from starting, or nothing.  Every ffmpeg of ours starts here.  It says
// nothing itself, so a helper thread may start one too.
std::optional<FfmpegStartFailure> launch_ffmpeg(ChildProcess& child, const std::vector<std::string>& argv,
                                                const ChildPipes& pipes);
// "NAME: cannot start ffmpeg: REASON" or "ffmpeg: not found; install it ...".
Failure start_failure(const std::string& name, const FfmpegStartFailure& failure);
// launch_ffmpeg, false with the failure as `name`'s when it did not start.
Result<bool> start_ffmpeg(ChildProcess& child, const std::vector<std::string>& argv, const ChildPipes& pipes,
                          const std::string& name);

// "ffmpeg: not found; install it (...)": a program that is not on the PATH.
Failure not_found(const std::string& program);

// The line of ffmpeg's error output that names the cause of its failure:
// the first that is not one of its generic follow-ons ("Error
// reinitializing filters!", "Conversion failed!"), without the part of
// ffmpeg that said it ("[AVFilterGraph @ 0x...] "); the last line where
// all are follow-ons, how it ended where it said nothing.
std::string cause_line(const std::string& error_output);
std::string ffmpeg_failure_line(const ChildProcess& child, const ChildEnd& end);
// How many lines of errors ffmpeg wrote (the part that said each left out,
// follow-ons not counted): decoding errors, where it went on to succeed.
std::size_t error_lines(const std::string& error_output);

// "NAME: ffmpeg: CAUSE" (or how it ended when it said nothing).
Failure ffmpeg_failure(const std::string& name, const std::string& program, const ChildProcess& child,
                       const ChildEnd& end);
// The same from a line already taken.
Failure ffmpeg_line_failure(const std::string& name, const std::string& program, const std::string& line);
