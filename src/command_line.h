// framepack's command line: four positional arguments, plus --help and
// --version when given alone.
#pragma once

#include <cstdint>

enum class Request { convert, help, version, usage_error };

constexpr int FIRST_UNUSED_ARGUMENT = 5;  // arguments from here on are ignored

Request classify_command_line(int argc, const char* const* argv);

// Leading white space, one optional sign, then decimal digits up to the first
// non-digit.  No digits gives 0; values beyond 32 bits are clamped.
std::int32_t parse_last_frame_number(const char* text);

extern const char USAGE_TEXT[];
extern const char HELP_TEXT[];
extern const char VERSION_TEXT[];
