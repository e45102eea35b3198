// Console output of framepack's programs.  The progress text never ends in a
// line feed, so on a terminal a message that follows it would be glued to
// "Frame: 7"; report_failure starts a fresh line first in that case.
#include "console.h"

#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

const char* program = "framepack";
bool stdout_is_terminal = false;
bool stderr_is_terminal = false;
bool progress_line_open = false;  // a progress text is the last thing on the terminal
bool failed = false;

}  // namespace

void init_console(const char* program_name) {
    program = program_name;
    stdout_is_terminal = is_terminal(stdout);
    stderr_is_terminal = is_terminal(stderr);
    ignore_broken_pipe();
}

void print_progress(std::int32_t frame_number) {
    std::printf("\nFrame: %d", static_cast<int>(frame_number));
    // A person watching wants each frame as it starts; a file or pipe does
    // not, and a flush per frame would cost a system call each.
    if (stdout_is_terminal) {
        std::fflush(stdout);
        progress_line_open = true;
    }
}

namespace {

void write_message(const char* name, const char* what, int errnum) {
    if (progress_line_open && stderr_is_terminal)
        std::fputc('\n', stderr);
    progress_line_open = false;
    if (errnum != 0)
        std::fprintf(stderr, "%s: %s: %s: %s\n", program, name, what, std::strerror(errnum));
    else
        std::fprintf(stderr, "%s: %s: %s\n", program, name, what);
}

}  // namespace

void report_failure(const char* name, const char* what, int errnum) {
    failed = true;
    write_message(name, what, errnum);
}

void report_note(const char* name, const char* what) { write_message(name, what, 0); }

bool failure_seen() { return failed; }
