// The status line's parts and the clock they show.
#include "status_text.h"

#include <cmath>
#include <cstdio>

// Turns counts, sizes and times into the short texts of a status line, keeping no state.
// status_parts builds its pieces in display order and gets its clocks from clock_text, which
// rounds to whole seconds before splitting them, so 59.6 gives 1:00 and not 0:60.
std::string clock_text(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string megabytes_text(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::vector<StatusPart> status_parts(std::int64_t done, std::optional<std::int64_t> total, double fps, double elapsed) {
    // A higher rank is given up sooner, independently of the order in which the parts are shown.
    enum Rank { frames_done, time_left, clock, speed };
    // Zero before any time has passed, which also keeps the division for the time left from being
    // reached.
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    std::vector<StatusPart> parts;
    parts.push_back({"frame " + std::to_string(done) + (total ? " of about " + std::to_string(*total) : ""), frames_done});
    parts.push_back({" (" + clock_text(static_cast<double>(done) / fps) +
                         (total ? " of " + clock_text(static_cast<double>(*total) / fps) : "") + ")",
                     clock});
    if (rate > 0) {
        parts.push_back({", " + std::to_string(std::lround(rate)) + " frames/s", speed});
        // The total is an estimate that `done` may pass; the time left is then dropped rather than
        // shown negative.
        if (total && *total > done && elapsed >= SECONDS_BEFORE_ESTIMATE)
            parts.push_back({", " + clock_text(static_cast<double>(*total - done) / rate) + " left", time_left});
    }
    return parts;
}
