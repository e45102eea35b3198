// The frame loop of framepack-video and its status line.
#include "video_conversion.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "ffmpeg_commands.h"
#include "picture_shaping.h"
#include "platform/console.h"
#include "platform/terminal.h"
#include "status_text.h"
#include "video_frames.h"

namespace {

// Runs the conversion by joining a frame source, a side data source and the writer in
// run_conversion, and reports on it through hooks. The frame count estimated beforehand goes only
// to the status text; what ends the run is decided in the loop. The closing summary is built from
// the records the loop returns.
constexpr auto STATUS_EVERY = std::chrono::milliseconds(250);

// About how many frames the run makes, for the status line.
std::optional<std::int64_t> expected_frames(const VideoOptions& options, const VideoPlan& plan,
                                            const VideoContents& contents) {
    const bool still = plan.kind == VideoKind::still;
    std::optional<std::int64_t> expected;
    // A still with no duration given lasts 1 / fps seconds, which the rounding below turns into
    // exactly one frame.
    const double length = still ? (options.duration.empty() ? 1 / options.fps : seconds_of(options.duration))
                                : part_length(options, contents, start_seconds(options));
    // A video of unknown length (0) leaves the count empty; a still needs no probed duration. 10 s
    // at 25 fps gives 250.
    if ((contents.duration_seconds > 0 || still) && length > 0)
        expected = std::llround(length * options.fps);
    // Frames count from 0, so a last frame of 99 caps 250 at 100, and gives 100 when the length is
    // unknown. Widening before the + 1 keeps the largest frame number from overflowing.
    if (options.last_frame && (!expected || *expected > static_cast<std::int64_t>(*options.last_frame) + 1))
        expected = static_cast<std::int64_t>(*options.last_frame) + 1;
    return expected;
}

}  // namespace

ConversionResult convert_frames(const VideoOptions& options, const VideoPlan& plan, Decoders& decoders,
                                SideData& side_file, FrameFileWriter& writer) {
    const double fps = options.fps;
    const bool status_line = status_line_shown();
    // Progress text gives way only when the status line is shown and stdout is a terminal; with
    // stdout redirected, both appear.
    const bool progress_text = !options.quiet && !(status_line && is_terminal(stdout));
    const std::optional<std::int64_t> expected = expected_frames(options, plan, decoders.contents);
    const auto begun = std::chrono::steady_clock::now();
    auto next_status = begun;
    // Declared before the source, which holds a reference to it and so must be destroyed first.
    PictureShaping shaping(options);
    const std::string picture_name = std::string(options.video) + ": ffmpeg";
    std::unique_ptr<FrameSource> source;
    if (decoders.segmented)
        source = std::make_unique<SegmentFrames>(decoders.segments, picture_name, shaping);
    else
        source = std::make_unique<DecodedFrames>(decoders.picture.stdout_fd(), picture_name, shaping);
    ConversionHooks hooks;
    if (progress_text)
        hooks.frame_starts = print_progress;
    // Every record's status is kept, so that a message shows the last; it
    // is drawn a few times a second.
    hooks.failed = report_each_failure;
    hooks.record_made = [&](std::int64_t records) {
        if (!status_line)
            return;
        const auto now = std::chrono::steady_clock::now();
        // The first record draws at once, since next_status starts at begun; later draws come at
        // least 250 ms after the previous one.
        const bool draw = now >= next_status;
        show_status(status_parts(records, expected, fps, std::chrono::duration<double>(now - begun).count()), draw);
        if (draw)
            next_status = now + STATUS_EVERY;
    };
    // The cast gives both branches one type, the shared base; dithered sound, when there is any,
    // replaces the side file.
    SideDataSource& side = decoders.dithered_sound ? static_cast<SideDataSource&>(*decoders.dithered_sound) : side_file;
    return run_conversion(*source, side, writer, options.last_frame, hooks);
}

void end_status_line(const VideoOptions& options, const ConversionResult& loop) {
    end_status(std::string(options.frame_file) + ": " + std::to_string(loop.records) + " frames, " +
               clock_text(static_cast<double>(loop.records) / options.fps) + " at " + options.fps_text + " fps, " +
               megabytes_text(static_cast<std::uint64_t>(loop.records) * RECORD_SIZE));
}

