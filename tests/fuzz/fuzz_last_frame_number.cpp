// Fuzzes the last-frame-number parser against an independent model of its
// rules built on strtoll: C-locale white space, one sign, decimal digits up
// to the first non-digit, no digits is 0, clamped to 32 bits.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "frame_number.h"

namespace {

std::int32_t model_last_frame_number(const std::string& text) {
    long long value = std::strtoll(text.c_str(), nullptr, 10);  // saturates on overflow
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? size : text.find('\0'));  // argv ends at NUL
    std::int32_t parsed = parse_last_frame_number(text.c_str());
    std::int32_t model = model_last_frame_number(text);
    if (parsed != model) {
        std::fprintf(stderr, "\"%s\": parsed %d, model %d\n", text.c_str(), parsed, model);
        std::abort();
    }
    return 0;
}
