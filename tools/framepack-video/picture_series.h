// A numbered series of pictures as the video: a name with a printf-style
// number in it ("shot%04d.png", "frame%d.bmp"), read as ffmpeg reads one,
// each picture a frame.
#pragma once

#include <optional>
#include <string>

// Whether `name` holds one number, as %d or %0Nd (%% is a percent sign).
bool is_series_name(const std::string& name);
// The name of picture `number` of the series `pattern`.
std::string series_picture_name(const std::string& pattern, long number);
// The first number of the series that has a picture, looked for where
// ffmpeg looks (0 to 4); nothing when none is there.
std::optional<long> first_series_number(const std::string& pattern);
// Whether the series has a first picture; said as a failure when not.
bool series_has_a_start(const char* pattern);
