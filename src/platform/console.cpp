// Console output of framepack's programs.  The progress text never ends in a
// line feed, so where a message shares its line (both on a terminal, or both
// sent to one file or pipe) it would be glued to "Frame: 7"; report_failure
// starts a fresh line first in that case.
#include "console.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>

#include "terminal.h"
#include "file_identity.h"
#include "standard_streams.h"
#include "signals.h"

namespace {

// The console's settings and what it shows, for the whole process: every
// message of a program goes through here, whichever object reports it.
struct ConsoleState {
    const char* program = "framepack";
    bool stdout_is_terminal = false;
    bool messages_share_progress_line = false;  // stdout and stderr end up in one place
    bool progress_line_open = false;  // a progress text is the last thing shown there
    bool failed = false;
    int listing_error = 0;  // errno of the first failed write of a listing
    bool stderr_is_terminal = false;
    bool status_open = false;  // a status line stands on the terminal
    std::size_t status_width = 0;  // its length, to blank it out: no terminal codes needed
    std::vector<StatusPart> status_parts;  // the last given
    bool status_drawn = true;  // status_parts are what the terminal shows
    bool quiet = false;
};
ConsoleState console;

std::string printable(const char* name);

// The widest line the terminal takes without wrapping: one column short of
// its width, since a line that fills the last column wraps on some
// terminals; 0 when the width is unknown.
std::size_t usable_columns() {
    const int columns = terminal_columns(stderr);
    return columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
}

}  // namespace

std::string fit_status_line(std::vector<StatusPart> parts, std::size_t width) {
    for (;;) {
        std::string line;
        for (const StatusPart& part : parts)
            line += printable(part.text.c_str());
        int highest = 0;
        for (const StatusPart& part : parts)
            highest = std::max(highest, part.rank);
        if (width == 0 || line.size() <= width || highest == 0) {
            if (width > 0 && line.size() > width)
                line.resize(width);
            return line;
        }
        for (auto part = parts.end(); part != parts.begin();)
            if ((--part)->rank == highest) {
                parts.erase(part);
                break;
            }
    }
}

namespace {

// Over the status line: the line, then blanks where the old one was
// longer, but never past the width: after the window narrows, blanks up
// to the old length would wrap.
void draw_status() {
    const std::size_t width = usable_columns();
    const std::string text = fit_status_line(console.status_parts, width);
    std::size_t blanks = console.status_width > text.size() ? console.status_width - text.size() : 0;
    if (width > 0)
        blanks = std::min(blanks, width - text.size());
    std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(blanks), "");
    if (blanks > 0)
        std::fprintf(stderr, "\r%s", text.c_str());
    console.status_width = text.size();
    console.status_drawn = true;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A name, or a line a child wrote, as it may be shown: control bytes
// escaped C style, so a message is always one line and sends no control
// sequence to a terminal.  Other bytes are shown exactly as given.
std::string printable(const char* name) {
    std::string shown;
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!is_control(c)) {
            shown += *p;
            continue;
        }
        switch (c) {
        case '\n': shown += "\\n"; break;
        case '\t': shown += "\\t"; break;
        case '\r': shown += "\\r"; break;
        default: {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            shown += octal;
        }
        }
    }
    return shown;
}

// The terminal's echo of an interrupt key ("^C") after the status line.
constexpr std::size_t INTERRUPT_ECHO_WIDTH = 2;

// `text` in lines of at most `width` columns, broken at spaces (a word
// longer than that alone on its line); one line where the width is unknown.
std::vector<std::string> lines_at_spaces(const std::string& text, std::size_t width) {
    std::vector<std::string> lines(1);
    for (std::size_t from = 0; from < text.size();) {
        std::size_t space = text.find(' ', from);
        if (space == std::string::npos)
            space = text.size();
        const std::string word = text.substr(from, space - from);
        std::string& line = lines.back();
        if (width > 0 && !line.empty() && line.size() + 1 + word.size() > width)
            lines.push_back(word);
        else
            line += (line.empty() ? "" : " ") + word;
        from = space + 1;
    }
    return lines;
}

// Writes a message's line (failure_message's form), after the status line
// or the progress text it interrupts.
void write_message(const std::string& line, bool wrapped = false) {
    if (console.status_open && (!console.status_drawn || interrupt_received() != 0)) {
        // Drawn again, over what the terminal echoed after it (a ^C).
        if (interrupt_received() != 0)
            console.status_width += INTERRUPT_ECHO_WIDTH;
        draw_status();
    }
    if (console.status_open) {
        // The last status stays, and the message goes on a line of its own.
        std::fputc('\n', stderr);
        console.status_width = 0;
        console.status_open = false;
    }
    if (console.progress_line_open) {
        std::fflush(stdout);  // the progress so far goes first, whole
        std::fputc('\n', stderr);
    }
    console.progress_line_open = false;
    // A note on a terminal is for a person: broken at spaces, not by the
    // terminal inside a word.  Failures stay one line, for whoever reads them.
    const std::size_t width = wrapped && console.stderr_is_terminal ? usable_columns() : 0;
    for (const std::string& part : lines_at_spaces(line, width))
        std::fprintf(stderr, "%s\n", part.c_str());
}

}  // namespace

void init_console(const char* program_name) {
    ensure_standard_streams_open();
    console.program = program_name;
    console.stdout_is_terminal = is_terminal(stdout);
    console.stderr_is_terminal = is_terminal(stderr);
    const FileIdentity out = identify_descriptor(1);
    console.messages_share_progress_line =
        (console.stdout_is_terminal && is_terminal(stderr)) ||
        ((out.regular || out.pipe) && same_file(out, identify_descriptor(2)));
    ignore_signals_that_hide_failures();
}

void print_progress(std::int32_t frame_number) {
    // "\nFrame: %d", formatted by hand: printf's parsing would be most of
    // the converter's own time per frame.
    static constexpr char PREFIX[] = "\nFrame: ";
    char text[sizeof PREFIX + 11];
    std::memcpy(text, PREFIX, sizeof PREFIX - 1);
    char* end = std::to_chars(text + sizeof PREFIX - 1, text + sizeof text, frame_number).ptr;
    std::fwrite(text, 1, static_cast<std::size_t>(end - text), stdout);
    // A person watching wants each frame as it starts; a file or pipe does
    // not, and a flush per frame would cost a system call each.
    if (console.stdout_is_terminal)
        std::fflush(stdout);
    console.progress_line_open = console.messages_share_progress_line;
}

std::string failure_message(const Failure& failure) {
    std::string line = std::string(console.program) + ": " + printable(failure.name.c_str()) + ": " +
                       printable(failure.what.c_str());
    if (failure.errnum != 0)
        line += std::string(": ") + std::strerror(failure.errnum);
    return line;
}

void report_failure(const char* name, const char* what, int errnum) { report_failure(Failure{name, what, errnum}); }

void report_failure(const Failure& failure) {
    console.failed = true;
    write_message(failure_message(failure));
}

void report_usage(const std::string& problem, const char* usage_text) {
    if (!problem.empty())
        std::fprintf(stderr, "%s: %s\n", console.program, printable(problem.c_str()).c_str());
    std::fputs(usage_text, stderr);
}

void report_note(const char* name, const char* what) {
    if (!console.quiet)
        write_message(failure_message({name, what, 0}), true);
}

void set_quiet(bool is_quiet) { console.quiet = is_quiet; }

bool put_listing(const char* format, ...) {
    if (console.listing_error != 0)
        return false;
    std::va_list values;
    va_start(values, format);
    const int written = std::vfprintf(stdout, format, values);
    va_end(values);
    if (written < 0)
        console.listing_error = errno != 0 ? errno : EIO;
    return written >= 0;
}

bool put_output(const void* bytes, std::size_t size) {
    if (console.listing_error != 0)
        return false;
    if (std::fwrite(bytes, 1, size, stdout) == size)
        return true;
    console.listing_error = errno != 0 ? errno : EIO;
    return false;
}

void finish_listing() {
    if (console.listing_error == 0 && std::fflush(stdout) != 0)
        console.listing_error = errno != 0 ? errno : EIO;
    if (console.listing_error == EPIPE)
        end_by_broken_pipe();
    if (console.listing_error != 0)
        report_failure("standard output", "cannot write", console.listing_error);
}

bool status_line_shown() { return console.stderr_is_terminal && !console.quiet; }

void show_status(const std::string& text) { show_status(std::vector<StatusPart>{{text, 0}}); }

void show_status(const std::vector<StatusPart>& parts, bool draw) {
    if (!status_line_shown())
        return;
    console.status_parts = parts;
    console.status_drawn = false;
    console.status_open = true;
    if (draw) {
        draw_status();
        std::fflush(stderr);
    }
}

void end_status(const std::string& whole) {
    if (!status_line_shown())
        return;
    // The line whole, broken after ", " where the next piece would not fit,
    // and a piece too long for a line of its own at its spaces.
    const std::string text = printable(whole.c_str());
    const std::size_t width = usable_columns();
    std::vector<std::string> lines(1);
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t comma = text.find(", ", from);
        const std::size_t to = comma == std::string::npos ? text.size() : comma + 1;
        const std::string piece = text.substr(from, to - from);
        std::string& line = lines.back();
        if (width == 0 || line.size() + (line.empty() ? 0 : 1) + piece.size() <= width) {
            line += (line.empty() ? "" : " ") + piece;
        } else if (piece.size() <= width) {
            lines.push_back(piece);
        } else {
            std::vector<std::string> words = lines_at_spaces(piece, width);
            if (!line.empty())
                lines.push_back("");
            lines.back() = words.front();
            lines.insert(lines.end(), words.begin() + 1, words.end());
        }
        from = comma == std::string::npos ? to : to + 1;
    }
    // The first line over the status line: blanks where that was longer.
    std::size_t blanks = console.status_width > lines[0].size() ? console.status_width - lines[0].size() : 0;
    if (width > 0)
        blanks = std::min(blanks, width > lines[0].size() ? width - lines[0].size() : 0);
    std::fprintf(stderr, "\r%s%*s\n", lines[0].c_str(), static_cast<int>(blanks), "");
    for (std::size_t i = 1; i < lines.size(); ++i)
        std::fprintf(stderr, "%s\n", lines[i].c_str());
    console.status_width = 0;
    console.status_open = false;
    console.status_parts.clear();
}

bool failure_seen() { return console.failed; }
