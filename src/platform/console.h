// What a program of this project says on the console: progress text on
// standard output, and failure messages on standard error, reported in one
// place that also remembers that something failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"

// Names the program in messages; call once, first thing in main.
void init_console(const char* program_name);

// "\nFrame: %d"; made visible at once when standard output is a terminal.
void print_progress(std::int32_t frame_number);

// "PROGRAM: NAME: what" or, with a nonzero errnum, "PROGRAM: NAME: what: reason".
void report_failure(const char* name, const char* what, int errnum = 0);
// The same for a failure the library gave back.
void report_failure(const Failure& failure);
// The line report_failure writes for `failure`: the program's name, the
// name and the reason escaped.
std::string failure_message(const Failure& failure);
// report_failure as a function to hand on (the frame loop's hook).
inline void report_each_failure(const Failure& failure) { report_failure(failure); }
// Says the failure that came with `result`, if any, and gives its answer.
template <typename Answer>
Answer reported(Result<Answer> result) {
    if (result.failure)
        report_failure(*result.failure);
    return std::move(result.value);
}

// "PROGRAM: problem" when there is one, then the usage text, on standard
// error: what a program says of a command line it cannot use.
void report_usage(const std::string& problem, const char* usage_text);

// The same form for something worth saying that is not a failure; nothing
// once the program is quiet.
void report_note(const char* name, const char* what);

// --quiet: no notes and no status line; failures are still said.
void set_quiet(bool quiet);

// One piece of a listing on standard output, printf style.  False once
// standard output has failed: the listing should stop then.
bool put_listing(const char* format, ...);

// Bytes for standard output, as put_listing: false once it has failed.
bool put_output(const void* bytes, std::size_t size);

// Writes out a listing on standard output.  A full device is a reported
// failure; a reader that left early (a closed pipe, as of `| head`) is
// not: the program then ends quietly, as by the broken pipe's signal.
void finish_listing();

// One status line on standard error, when that is a terminal, redrawn in
// place, in parts: the line is made to fit the terminal's width, read
// afresh at each update, by leaving out the parts of the highest rank
// first (rank 0 is never left out, only cut).  A message brings the line
// up to date with the last parts given, then takes a line of its own.
// Elsewhere all of these do nothing.
struct StatusPart {
    std::string text;  // with its own separator before it: ", 25 frames/s"
    int rank = 0;
};
bool status_line_shown();
// The parts joined, those of the highest rank left out until the line is
// at most `width` long, then cut to it; `width` 0 takes them all.
std::string fit_status_line(std::vector<StatusPart> parts, std::size_t width);
void show_status(const std::string& text);
// The parts are kept at once and drawn when `draw` says (the caller sets
// the pace): a message drawn later shows them.
void show_status(const std::vector<StatusPart>& parts, bool draw = true);
// The last status, as a line of its own (with its line feed), whole:
// broken after a comma onto further lines where it is wider than the
// terminal, never cut.
void end_status(const std::string& text);

bool failure_seen();
