// ffmpeg's times, read and written.
#include "video_time.h"

#include <cstdio>
#include <optional>

#include "option_table.h"

double seconds_of(const std::string& time) {
    double total = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = time.find(':', from);
        // Each part as the option table took it: a number from 0 up.
        const std::optional<double> part =
            read_number(time.substr(from, colon - from).c_str(), {0, 1e18, false, false});
        total = total * 60 + part.value_or(0);
        if (colon == std::string::npos)
            return total;
        from = colon + 1;
    }
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}
