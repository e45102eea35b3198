// framepack's command line: four positional arguments, or --stdin with a
// stream format, plus --help and --version when given alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame_number.h"
#include "option_table.h"  // CommandOutcome
#include "picture/frame_stream_reader.h"

// The conversion asked for: of numbered bitmaps, or of frames on standard input.
enum class Request { convert, convert_stream };

// A conversion of bitmaps takes the program name and four arguments; any
// after them are ignored.
constexpr int CONVERT_ARGUMENT_COUNT = 5;
constexpr char STDIN_OPTION[] = "--stdin";

struct CommandLine {
    CommandOutcome outcome = CommandOutcome::usage_error;  // run: `request` says which
    Request request = Request::convert;
    const char* frame_file = nullptr;
    const char* side_file = nullptr;
    const char* bitmap_prefix = nullptr;  // convert only
    StreamFormat stream_format = StreamFormat::pgm;  // convert_stream only
    std::optional<std::int32_t> last_frame;  // always given for bitmaps; a stream may leave it out
    std::string problem;  // what made the command line unusable, if anything is said
};

CommandLine read_command_line(int argc, const char* const* argv);

extern const char USAGE_TEXT[];
std::string help_text();
extern const char VERSION_TEXT[];
