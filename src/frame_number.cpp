// Reading LAST_FRAME as framepack has always read it: the way C's atoi
// reads a number, but clamped to 32 bits instead of undefined beyond them.
#include "frame_number.h"

#include <limits>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int32_t parse_last_frame_number(const char* text) {
    constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int32_t>::min();
    while (is_blank(*text))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    // Accumulate the magnitude, stopping its growth just past the range so a
    // thousand digits cannot overflow; the clamp below does the rest.
    std::int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (magnitude <= max + 1)
            magnitude = magnitude * 10 + (*text - '0');
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > max)
        return static_cast<std::int32_t>(max);
    if (value < min)
        return static_cast<std::int32_t>(min);
    return static_cast<std::int32_t>(value);
}
