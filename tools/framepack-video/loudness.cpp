// Measuring the part's loudness with ffmpeg's ebur128 filter, and the gain
// and limiter that bring it to the target.
#include "loudness.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ffmpeg_child.h"
#include "ffmpeg_commands.h"

namespace {

// The limiter's ceiling, as the sample peak alimiter holds at the
// source's rate: under the true-peak ceiling by what the resampling to the
// device's rate can add to a click (measured: over a decibel) and the dither.
constexpr double LIMITER_MARGIN_DB = 1.5;
constexpr double LIMITER_ATTACK_MS = 5;
constexpr double LIMITER_RELEASE_MS = 50;

std::string decibels_text(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

// The number after `label` on the first line that holds it after `section`.
std::optional<double> summary_value(const std::string& output, const std::string& section, const std::string& label) {
    const std::size_t from = output.rfind(section);
    if (from == std::string::npos)
        return std::nullopt;
    const std::size_t at = output.find(label, from);
    if (at == std::string::npos)
        return std::nullopt;
    const char* start = output.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start)
        return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::string> loudness_command(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents) {
    // Its summary comes at the "info" level; each 100 ms's at "verbose".
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "info"};
    const double start = start_seconds(options);
    if (start > 0)
        argv.insert(argv.end(), {"-ss", seconds_text(start)});
    const double length = part_length(options, contents, start);
    if ((!options.duration.empty() || options.last_frame) && length > 0)
        argv.insert(argv.end(), {"-t", seconds_text(length)});
    argv.insert(argv.end(), {"-i", ffmpeg_file_name(plan.input), "-vn", "-sn", "-dn", "-ac", "1", "-af",
                             "ebur128=peak=true:framelog=verbose", "-f", "null", "-"});
    return argv;
}

std::optional<Loudness> read_loudness(const std::string& ffmpeg_output) {
    const auto integrated = summary_value(ffmpeg_output, "Integrated loudness:", "I:");
    const auto peak = summary_value(ffmpeg_output, "True peak:", "Peak:");
    if (!integrated || !peak)
        return std::nullopt;
    return Loudness{*integrated, *peak};
}

LoudnessChange loudness_change(const VideoOptions& options, const Loudness& measured) {
    LoudnessChange change;
    if (!options.loudness_target || measured.integrated_lufs < QUIETEST_PROGRAMME_LUFS)
        return change;
    const double gain = *options.loudness_target - measured.integrated_lufs;
    if (gain <= 0 && !options.normalize)
        return change;  // loud enough: left as it is
    change.gain_db = gain;
    // A true peak of -inf (silence) stays under any ceiling.
    change.limited = std::isfinite(measured.true_peak_dbfs) && measured.true_peak_dbfs + gain > TRUE_PEAK_CEILING_DBTP;
    return change;
}

std::string loudness_note(const VideoOptions& options, const Loudness& measured, const LoudnessChange& change) {
    if (change.gain_db == 0 || !options.loudness_target)
        return "";
    std::string note = (change.gain_db > 0 ? "the sound raised by " : "the sound lowered by ") +
                       decibels_text(std::fabs(change.gain_db)) + " dB to " + decibels_text(*options.loudness_target) +
                       " LUFS (it was " + decibels_text(measured.integrated_lufs) + " LUFS)";
    if (change.limited)
        note += ", its peaks limited to " + decibels_text(TRUE_PEAK_CEILING_DBTP) + " dBTP";
    return note;
}

std::string loudness_filters(const LoudnessChange& change) {
    if (change.gain_db == 0)
        return "";
    std::string filters = "volume=" + decibels_text(change.gain_db) + "dB";
    if (change.limited) {
        // latency: the limiter's look-ahead taken back out, so that the
        // sound stays in step with the picture.
        const double limit = std::pow(10.0, (TRUE_PEAK_CEILING_DBTP - LIMITER_MARGIN_DB) / 20);
        char text[128];
        std::snprintf(text, sizeof text, ",alimiter=limit=%.4f:attack=%g:release=%g:level=false:latency=true", limit,
                      LIMITER_ATTACK_MS, LIMITER_RELEASE_MS);
        filters += text;
    }
    return filters;
}
