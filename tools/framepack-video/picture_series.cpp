// Numbered series: finding the number's place in the name, and its start.
#include "picture_series.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/console.h"

namespace fs = std::filesystem;

namespace {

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

std::vector<long> series_numbers(const std::string& pattern) {
    std::vector<long> numbers;
    const auto place = number_place(pattern);
    if (!place)
        return numbers;
    // Where the number goes in a picture's name: the folder's part of the
    // pattern before it must have no directive (it would be no one folder).
    const fs::path whole(pattern);
    const std::string folder = whole.parent_path().string();
    const std::string base = whole.filename().string();
    const auto base_place = number_place(base);
    if (!base_place || folder.find('%') != std::string::npos)
        return numbers;
    const std::string before = series_picture_name(base.substr(0, base_place->at), 0);
    const std::string after = series_picture_name(base.substr(base_place->at + base_place->length), 0);
    std::error_code error;
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : fs::path(folder), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= before.size() + after.size() || name.compare(0, before.size(), before) != 0 ||
            name.compare(name.size() - after.size(), after.size(), after) != 0)
            continue;
        const std::string digits = name.substr(before.size(), name.size() - before.size() - after.size());
        // A number too large for a long (32 bits on Windows) is no picture of the series.
        long number = 0;
        const char* digits_end = digits.data() + digits.size();
        const auto read = std::from_chars(digits.data(), digits_end, number);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || read.ec != std::errc() ||
            read.ptr != digits_end)
            continue;
        // The name ffmpeg would make for that number, width and all.
        if (fs::path(series_picture_name(pattern, number)).filename().string() == name)
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::optional<long> series_start(const char* pattern) {
    const std::vector<long> numbers = series_numbers(pattern);
    if (!numbers.empty())
        return numbers.front();
    const std::string what = "no picture of the series is there (" + series_picture_name(pattern, 0) + ", " +
                             series_picture_name(pattern, 1) + ", ...)";
    report_failure(pattern, what.c_str());
    return std::nullopt;
}

std::optional<std::string> series_gap(const std::string& pattern, long start, std::int64_t pictures) {
    const long missing = start + static_cast<long>(pictures);
    const std::vector<long> numbers = series_numbers(pattern);
    const auto next = std::upper_bound(numbers.begin(), numbers.end(), missing);
    if (next == numbers.end())
        return std::nullopt;
    const auto left_out = numbers.end() - next;
    return "the series ends at a gap: " + series_picture_name(pattern, missing) + " is missing; " +
           (left_out == 1 ? "the picture " : "the " + std::to_string(left_out) + " pictures from ") +
           series_picture_name(pattern, *next) + (left_out == 1 ? " is" : " on are") + " left out";
}
