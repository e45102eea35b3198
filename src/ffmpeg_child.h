// ffmpeg's habits, in one place for every program that runs it or ffprobe:
// how a file name reaches it, how it is started (missing, or failing to
// start, reported as one line) and how its failure is told (its own last
// line, as our message).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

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
void report_start_failure(const char* name, const FfmpegStartFailure& failure);
// launch_ffmpeg, with a failure reported; false then.
bool start_ffmpeg(ChildProcess& child, const std::vector<std::string>& argv, const ChildPipes& pipes,
                  const char* name);

// "ffmpeg: not found; install it (...)": a program that is not on the PATH.
void report_not_found(const std::string& program);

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
void report_ffmpeg_failure(const char* name, const std::string& program, const ChildProcess& child,
                           const ChildEnd& end);
// The same from a line already taken.
void report_ffmpeg_line(const char* name, const std::string& program, const std::string& line);
