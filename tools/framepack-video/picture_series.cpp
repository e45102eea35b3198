// Numbered series: finding the number's place in the name, and its start.
#include "picture_series.h"

#include <cctype>
#include <cstdio>

#include "platform/console.h"
#include "platform/file_identity.h"

namespace {

// ffmpeg's image2 demuxer looks for the first picture among these numbers.
constexpr long FIRST_NUMBERS_TRIED = 5;

struct NumberPlace {
    std::size_t at = 0, length = 0;  // the directive's place in the name
    int width = 0;                   // digits, zero-padded
};

// The one number directive in `name`, or nothing (none, two, or another
// directive: ffmpeg takes no such name as a series).
std::optional<NumberPlace> number_place(const std::string& name) {
    std::optional<NumberPlace> found;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%')
            continue;
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int width = 0;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])))
            width = width * 10 + (name[j++] - '0');
        if (j >= name.size() || name[j] != 'd' || found || width > 9)
            return std::nullopt;
        found = NumberPlace{i, j + 1 - i, width};
        i = j;
    }
    return found;
}

}  // namespace

bool is_series_name(const std::string& name) { return number_place(name).has_value(); }

std::string series_picture_name(const std::string& pattern, long number) {
    const auto place = number_place(pattern);
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (place && i == place->at) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%0*ld", place->width, number);
            name += digits;
            i += place->length - 1;
        } else {
            name += pattern[i];
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%')
                ++i;
        }
    }
    return name;
}

std::optional<long> first_series_number(const std::string& pattern) {
    for (long number = 0; number < FIRST_NUMBERS_TRIED; ++number)
        if (identify_file(series_picture_name(pattern, number).c_str()).known)
            return number;
    return std::nullopt;
}

bool series_has_a_start(const char* pattern) {
    if (first_series_number(pattern))
        return true;
    const std::string what = "no first picture: none of " + series_picture_name(pattern, 0) + " to " +
                             series_picture_name(pattern, FIRST_NUMBERS_TRIED - 1) + " is there";
    report_failure(pattern, what.c_str());
    return false;
}
