// framepack-video: from a video file to a frame file in one command.  ffmpeg
// decodes the video in two child processes, one for the picture (binary PGM
// frames through a pipe, shaped to the screen here) and one for the sound
// (16-bit samples through another, dithered to the frames' 8 bits here);
// framepack's own frame loop, packer and frame file writer do the rest,
// with every guarantee they keep for framepack.  main is the outline: the
// video (video_input.h), the side data and the writer are opened in that
// order, then the decoders started (decoders.h), their frames handed to
// the run, and the ends of both judged.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "conversion_run.h"
#include "decoders.h"
#include "ffmpeg_commands.h"
#include "frame_file.h"
#include "picture_shaping.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "side_data.h"
#include "status_text.h"
#include "video_frames.h"
#include "video_input.h"
#include "video_options.h"

namespace {

constexpr auto STATUS_EVERY = std::chrono::milliseconds(250);

// The files of a run: the video, the side data, the frame file's writer,
// and the copy of a piped video.
struct RunFiles {
    VideoFile video;
    PipedVideo piped;
    SideData side;
    FrameFileWriter writer;
};

// About how many frames the run makes, for the status line.
std::optional<std::int64_t> expected_frames(const VideoOptions& options, const VideoPlan& plan,
                                            const VideoContents& contents) {
    const bool still = plan.kind == VideoKind::still;
    std::optional<std::int64_t> expected;
    const double length = still ? (options.duration.empty() ? 1 / options.fps : seconds_of(options.duration))
                                : part_length(options, contents, start_seconds(options));
    if ((contents.duration_seconds > 0 || still) && length > 0)
        expected = std::llround(length * options.fps);
    if (options.last_frame && (!expected || *expected > static_cast<std::int64_t>(*options.last_frame) + 1))
        expected = static_cast<std::int64_t>(*options.last_frame) + 1;
    return expected;
}

// The frames, one record each, until the picture ends, LAST is reached,
// a record cannot be made or the run is interrupted: framepack's run, with
// the dither before the packing and the status line after each record.
ConversionResult convert_frames(const VideoOptions& options, const VideoPlan& plan, Decoders& decoders,
                                RunFiles& files) {
    const double fps = options.fps;
    const bool status_line = status_line_shown();
    const bool progress_text = !options.quiet && !(status_line && is_terminal(stdout));
    const std::optional<std::int64_t> expected = expected_frames(options, plan, decoders.contents);
    const auto begun = std::chrono::steady_clock::now();
    auto next_status = begun;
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
    hooks.record_made = [&](std::int64_t records) {
        if (!status_line)
            return;
        const auto now = std::chrono::steady_clock::now();
        const bool draw = now >= next_status;
        show_status(status_parts(records, expected, fps, std::chrono::duration<double>(now - begun).count()), draw);
        if (draw)
            next_status = now + STATUS_EVERY;
    };
    SideDataSource& side = decoders.dithered_sound ? static_cast<SideDataSource&>(*decoders.dithered_sound) : files.side;
    return run_conversion(*source, side, files.writer, options.last_frame, hooks);
}

enum class Opened { ready, failed, interrupted };

// The video is looked at, and the frame file checked and locked, before
// anything else happens: a wrong name fails at once, and nothing is cut.
// A piped video is copied then, beside the frame file.
Opened open_files(const VideoOptions& options, VideoPlan& plan, RunFiles& files) {
    if (!look_at_video(options, plan, files.video, files.piped))
        return Opened::failed;
    if (options.sound == SoundFrom::file)
        files.side.open_file(options.side_file);
    FrameFileWay way;
    way.through_temporary = true;
    way.force = options.force;
    if (!files.writer.open(options.frame_file, {&files.video, &files.side}, way)) {
        files.side.close();
        return interrupt_received() != 0 ? Opened::interrupted : Opened::failed;
    }
    if (!files.piped.wanted())
        return Opened::ready;
    switch (copy_piped_video(options, plan, files.piped)) {
    case CopyEnd::made: return Opened::ready;
    case CopyEnd::interrupted: return Opened::interrupted;
    case CopyEnd::failed: break;
    }
    files.writer.close(FrameFileEnd::discard);
    files.side.close();
    return Opened::failed;
}

// "out.frames: 15000 frames, 10:00 at 25 fps, 53.8 MB" under the status line.
void end_status_line(const VideoOptions& options, const ConversionResult& loop) {
    end_status(std::string(options.frame_file) + ": " + std::to_string(loop.records) + " frames, " +
               clock_text(static_cast<double>(loop.records) / options.fps) + " at " + options.fps_text + " fps, " +
               megabytes_text(static_cast<std::uint64_t>(loop.records) * RECORD_SIZE));
}

}  // namespace

int main(int argc, char** argv) {
    init_console("framepack-video");
    const VideoOptions options = read_video_options(argc, argv);
    if (const auto status = answer_command_line(options.outcome, options.problem,
                                                {VIDEO_USAGE_TEXT, video_help_text(), VIDEO_VERSION_TEXT}))
        return *status;
    set_quiet(options.quiet);
    if (!options.note.empty())
        report_note(options.note_name.c_str(), options.note.c_str());
    catch_interrupts();
    RunFiles files;
    VideoPlan plan;
    switch (open_files(options, plan, files)) {
    case Opened::ready: break;
    case Opened::failed: return 1;
    case Opened::interrupted:
        files.writer.close(FrameFileEnd::discard);
        files.side.close();
        end_interrupted_run(files.writer, options.last_frame);
    }

    Decoders decoders;
    start_decoders(options, plan, decoders, files.side);
    ConversionResult loop;
    if (decoders.started)
        loop = convert_frames(options, plan, decoders, files);
    const RunEnd run = end_decoders(options, plan, decoders, loop, files.side.failed());

    const bool written = files.writer.close(run == RunEnd::failed ? FrameFileEnd::discard : FrameFileEnd::keep);
    const bool side_closed = files.side.close();
    files.piped.copy.discard();  // before a signal ends the run, where no destructor runs
    switch (run) {
    case RunEnd::interrupted: end_interrupted_run(files.writer, options.last_frame);
    case RunEnd::failed:
    case RunEnd::too_short: return 1;
    case RunEnd::complete: break;
    }
    if (!written || !side_closed)
        return 1;
    if (decoders.started)
        end_status_line(options, loop);
    return 0;
}
