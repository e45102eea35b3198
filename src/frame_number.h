// The last frame number of a run, as every program reads it from its
// command line.
#pragma once

#include <cstdint>

// Leading white space, one optional sign, then decimal digits up to the first
// non-digit.  No digits gives 0; values beyond 32 bits are clamped.
std::int32_t parse_last_frame_number(const char* text);
