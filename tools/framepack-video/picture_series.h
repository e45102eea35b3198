// A numbered series of pictures as the video: a name with a printf-style
// number in it ("shot%04d.png", "frame%d.bmp"), read as ffmpeg reads one,
// each picture a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whether `name` holds one number, as %d or %0Nd (%% is a percent sign).
bool is_series_name(const std::string& name);
// The name of picture `number` of the series `pattern`.
std::string series_picture_name(const std::string& pattern, long number);
// The numbers of the series' pictures that are in its folder, lowest
// first.
std::vector<long> series_numbers(const std::string& pattern);
// The lowest number of the series that has a picture, however high;
// nothing, said as a failure, when none is there.
std::optional<long> series_start(const char* pattern);
// Where a series that ended after `pictures` pictures from `start` stopped
// at a gap: the note naming the missing picture and the next one there;
// nothing when it ran to its last.
std::optional<std::string> series_gap(const std::string& pattern, long start, std::int64_t pictures);
