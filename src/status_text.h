// What the status line of a long run says (framepack-video's conversion,
// frameview's preview), and the time in its summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

// "0:49", "1:02:03"
std::string clock_text(double seconds);

// "53.8 MB": a size as the status line and its summary give it.
std::string megabytes_text(std::uint64_t bytes);

// "frame 1234 of about 15000 (0:49 of 10:00), 512 frames/s, 0:28 left" in
// parts, ranked so that a narrow terminal loses the speed first, then the
// clock, then the time left; the frames done stay.  The time left shows
// once `elapsed` reaches SECONDS_BEFORE_ESTIMATE.
std::vector<StatusPart> status_parts(std::int64_t done, std::optional<std::int64_t> total, double fps, double elapsed);

// The first moments' rate says little about the rest: no time left before.
constexpr double SECONDS_BEFORE_ESTIMATE = 2;
