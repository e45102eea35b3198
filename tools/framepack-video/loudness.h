// The sound's loudness for the device's small speaker.  At 8 bits the
// dither's hiss is a fixed -48 dBFS, so a programme mixed quietly (a film's
// dialogue near -24 LUFS) loses a third of what 8 bits can give: the part
// converted is measured first (ffmpeg's EBU R128 meter, true peak
// included), then raised to the target with one gain, and where its peaks
// would pass the ceiling a limiter holds them under it.  A programme at or
// above the target is left as it is, unless --normalize asks for the
// target either way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "video_contents.h"
#include "video_options.h"
#include "video_plan.h"

// No sample above this, in true peak (dBTP): room for the resampling to
// the device's rate and the dither.
constexpr double TRUE_PEAK_CEILING_DBTP = -1;
// Below this a programme is silence, or nearly: nothing to raise.
constexpr double QUIETEST_PROGRAMME_LUFS = -60;

struct Loudness {
    double integrated_lufs = 0;
    double true_peak_dbfs = 0;
};

// The ffmpeg command that measures the sound of the part converted.
std::vector<std::string> loudness_command(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents);
// The measures in ffmpeg's summary of the meter, or nothing when it has none.
std::optional<Loudness> read_loudness(const std::string& ffmpeg_output);

// What to do to the sound: its gain in dB and whether its peaks need the limiter.
struct LoudnessChange {
    double gain_db = 0;
    bool limited = false;
};
LoudnessChange loudness_change(const VideoOptions& options, const Loudness& measured);

// "raised by 8.6 dB to -16 LUFS (it was -24.6 LUFS)"; "" when nothing changed.
std::string loudness_note(const VideoOptions& options, const Loudness& measured, const LoudnessChange& change);

// The filters that make the change, before the resampling; "" for none.
std::string loudness_filters(const LoudnessChange& change);
