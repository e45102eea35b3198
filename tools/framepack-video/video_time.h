// Times as ffmpeg writes them, [[HH:]MM:]SS[.m], and as the commands give them.
#pragma once

#include <string>

// ffmpeg's time syntax, already checked by the option table, in seconds.
double seconds_of(const std::string& time);
// "12.345678": seconds as the commands give them to ffmpeg.
std::string seconds_text(double seconds);
