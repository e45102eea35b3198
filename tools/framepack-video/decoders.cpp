// Starting the decoders and judging their ends.
#include "decoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "ffmpeg_child.h"
#include "ffmpeg_commands.h"
#include "frame_file.h"
#include "loudness.h"
#include "picture_series.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/signals.h"

namespace {

// The part's sound measured by an ffmpeg of its own, started before the
// picture's decoders so that it reads the sound while they decode, and read
// once they run: the filters that bring the sound to its loudness (none
// where it is loud enough, --loudness off, or the measure fails: the
// sound's own ffmpeg then says why).
class LoudnessMeter {
public:
    void start(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents) {
        if (!options.loudness_target)
            return;
        ChildPipes pipes;
        pipes.collect_stderr = true;
        // A long film's sound takes a while to read: said on the status line.
        show_status("measuring the sound's loudness");
        started_ = !launch_ffmpeg(meter_, loudness_command(options, plan, contents), pipes);
    }

    std::string filters(const VideoOptions& options) {
        if (!started_ || meter_.wait().outcome != ChildOutcome::succeeded)
            return "";
        const std::optional<Loudness> measured = read_loudness(meter_.error_output());
        if (!measured)
            return "";
        const LoudnessChange change = loudness_change(options, *measured);
        const std::string note = loudness_note(options, *measured, change);
        if (!note.empty())
            report_note(options.video, note.c_str());
        return loudness_filters(change);
    }

private:
    ChildProcess meter_;
    bool started_ = false;
};

// Whether the side data is the video's sound, to be decoded by an ffmpeg;
// otherwise it is set here (silence, or the side-data file given).
bool sound_from_video(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents, SideData& side) {
    if (options.sound == SoundFrom::silence) {
        side.use_constant(SILENT_SAMPLE);
        return false;
    }
    if (options.sound != SoundFrom::video)
        return false;
    if (!contents.has_sound) {
        if (plan.kind == VideoKind::file)  // a picture has none to lose
            report_note(options.video, "has no sound; the side data is silence");
        side.use_constant(SILENT_SAMPLE);
        return false;
    }
    return true;
}

// The sound's ffmpeg, at the loudness measured.
bool start_sound(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents,
                 LoudnessMeter& meter, ChildProcess& sound, std::unique_ptr<DitheredSound>& dithered) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    DecoderPart part = sound_part(options, plan, contents);
    part.loudness_filters = meter.filters(options);
    if (interrupt_received() != 0)
        return false;
    if (!reported(start_ffmpeg(sound, sound_command(options, plan, part), pipes, options.video)))
        return false;
    // The part's first sample on the whole run's count keys the dither.
    const std::int64_t first_frame = std::llround(start_seconds(options) * options.fps);
    dithered = std::make_unique<DitheredSound>(sound.stdout_fd(), first_frame * static_cast<std::int64_t>(SIDE_DATA_SIZE));
    return true;
}

// What the run made of the picture's end: a failure is said here; a
// picture that ended before LAST is said by the caller, once it knows
// that nothing else failed, since its records are then kept.
enum class PictureEnd { whole, too_short, cut, failed };

// "0:02.76", "1:02:03.50": where a picture ended, to the hundredth.
std::string moment_text(double seconds) {
    const long hundredths = std::lround(seconds * 100);
    const long whole = hundredths / 100;
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%02ld", whole / 3600, whole / 60 % 60, whole % 60, hundredths % 100);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", whole / 60, whole % 60, hundredths % 100);
    return text;
}

// Why a picture that ended before the part did was cut: it ended well
// before the length its own container states (a download that stopped, a
// copy of the start of a file), which ffmpeg takes for the end.
std::optional<std::string> cut_picture(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents,
                                       std::int64_t records) {
    if (plan.kind != VideoKind::file || contents.stated_picture_seconds <= 0)
        return std::nullopt;
    const double start = start_seconds(options);
    double expected = contents.stated_picture_seconds - start;
    if (!options.duration.empty())
        expected = std::min(expected, seconds_of(options.duration));
    if (options.last_frame)
        expected = std::min(expected, (static_cast<double>(*options.last_frame) + 1) / options.fps);
    const double made = static_cast<double>(records) / options.fps;
    // A frame of the video and one of the run: where the two grids meet.
    const double tolerance = 1 / options.fps +
                             (contents.rate_num > 0 ? static_cast<double>(contents.rate_den) / static_cast<double>(contents.rate_num) : 0) +
                             0.001;
    if (expected - made <= tolerance)
        return std::nullopt;
    return "ends at " + moment_text(start + made) + " of " + moment_text(contents.stated_picture_seconds) +
           ": the file may be cut";
}

// A video damaged inside that ffmpeg decoded to its end all the same:
// its frames are there, some as ffmpeg mended them.
void note_decoding_errors(const VideoOptions& options, const std::string& error_output) {
    if (const std::size_t errors = error_lines(error_output)) {
        const std::string what = "ffmpeg: " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                                 " while decoding, the first: " + cause_line(error_output);
        report_note(options.video, what.c_str());
    }
}

PictureEnd judge_picture(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents,
                         const ConversionResult& loop, const ChildProcess& picture, const ChildEnd& end) {
    const bool ended = loop.end == ConversionEnd::input_ended;
    if (end.outcome != ChildOutcome::succeeded && end.outcome != ChildOutcome::stopped &&
        loop.end != ConversionEnd::picture_cut) {
        report_failure(ffmpeg_failure(options.video, "ffmpeg", picture, end));
        return PictureEnd::failed;
    }
    if (ended && loop.records == 0 && contents.has_picture &&
        !(options.last_frame && *options.last_frame < 0)) {
        report_failure(options.video, "no frame to convert: the part of the video chosen holds no picture");
        return PictureEnd::failed;
    }
    if (plan.kind == VideoKind::series && ended && loop.records > 0) {
        // ffmpeg ends a series at its first missing number.
        const auto skipped = static_cast<long>(std::llround(start_seconds(options) * options.fps));
        if (const auto gap = series_gap(options.video, plan.series_start + skipped, loop.records))
            report_note(options.video, gap->c_str());
    }
    if (ended && loop.records > 0 && cut_picture(options, plan, contents, loop.records))
        return PictureEnd::cut;  // which ffmpeg's errors at the cut do not need to repeat
    if (end.outcome == ChildOutcome::succeeded)
        note_decoding_errors(options, picture.error_output());
    if (ended && options.last_frame && loop.records <= *options.last_frame && loop.records > 0)
        return PictureEnd::too_short;
    return PictureEnd::whole;
}

void report_too_short(const VideoOptions& options, const ConversionResult& loop) {
    const std::string what = "too short: ends after " + frames_held_text(loop.records, options.last_frame);
    report_failure(options.video, what.c_str());
}

// The sound's ffmpeg ends only when stopped (apad), unless it failed: then
// its own line says why, and what the side data holds from there on.
// False when it failed.
bool judge_sound(const VideoOptions& options, ChildProcess& sound, const DitheredSound* side) {
    const auto ended_in = side != nullptr ? side->ended_in() : std::nullopt;
    if (!sound.running() && !ended_in)
        return true;
    if (!ended_in) {
        sound.stop();
        return true;
    }
    const ChildEnd end = sound.wait();
    if (end.outcome == ChildOutcome::interrupted)
        return true;
    report_failure(ffmpeg_line_failure(options.video, "ffmpeg",
                                       ffmpeg_failure_line(sound, end) + "; the sound is silence from frame " +
                                           std::to_string(*ended_in) + " on"));
    return false;
}

// One process's picture.  Where it seeks, the key frame it lands on is
// decoded alone beside it: a file that gives its decoding parameters once,
// at its start, is grey noise from any later key frame (and ffmpeg only
// says so), and the picture is then decoded from the file's start.
void start_one_process(const VideoOptions& options, const VideoPlan& plan, Decoders& decoders) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    const DecoderPart part = one_process_picture(options, plan, decoders.contents);
    ChildProcess check;
    ChildPipes check_pipes;
    check_pipes.collect_stderr = true;
    const bool checking = plan.kind == VideoKind::file && !part.seek.empty() && seconds_of(part.seek) > 0 &&
                          !launch_ffmpeg(check, seek_check_command(options, plan, part), check_pipes);
    decoders.started = reported(start_ffmpeg(decoders.picture, picture_command(options, plan, part), pipes, options.video));
    if (!decoders.started || !checking || check.wait().outcome == ChildOutcome::succeeded || interrupt_received() != 0)
        return;
    decoders.picture.kill_now();
    decoders.picture.wait();
    decoders.picture = ChildProcess();
    decoders.started = reported(
        start_ffmpeg(decoders.picture, picture_command(options, plan, from_file_start(part)), pipes, options.video));
}

// The segments' end, once the frame loop is done; false when one failed or
// did not start (reported).
bool end_segments(const VideoOptions& options, JoinedSegments& segments) {
    segments.end();
    if (segments.start_failure()) {
        report_failure(start_failure(options.video, *segments.start_failure()));
        return false;
    }
    if (!segments.failure().empty() && interrupt_received() == 0) {
        report_failure(ffmpeg_line_failure(options.video, "ffmpeg", segments.failure()));
        return false;
    }
    note_decoding_errors(options, segments.decoding_errors());
    return true;
}

// Whether the options and the input leave segments possible: the picture's
// frame times are then read beside the probe.
bool segments_allowed(const VideoOptions& options, const VideoPlan& plan) {
    return options_allow_segments(options) && plan.kind != VideoKind::series;
}

// The picture's decoders: a long video at a whole rate in segments at once
// (see segments.h), else one process.
void start_picture(const VideoOptions& options, const VideoPlan& plan, Decoders& decoders, PictureTimesProbe& times) {
    if (segments_allowed(options, plan) && plan.kind != VideoKind::still && segments_may_fit(options, decoders.contents) && times.finish(decoders.contents) &&
        segments_fit(options, decoders.contents)) {
        const SegmentPlan segments =
            plan_segments(options, decoders.contents, {std::max(1u, std::thread::hardware_concurrency()), available_memory()});
        if (segments.segments.size() > 1 && segments.jobs > 1) {
            decoders.segments.start(segments, [&options, plan](const DecoderPart& part) {
                return picture_command(options, plan, part);
            });
            decoders.segmented = decoders.started = true;
            return;
        }
    }
    start_one_process(options, plan, decoders);
}

}  // namespace

void start_decoders(const VideoOptions& options, VideoPlan& plan, Decoders& decoders, SideData& side) {
    // The frame times are read beside the probe (they take a read of the
    // whole file), when the options allow segments.
    PictureTimesProbe times;
    if (segments_allowed(options, plan))
        times.start(plan);
    if (!probe_video(options, plan, decoders.contents))
        return;
    if (is_animated_webp(plan, decoders.contents)) {
        report_failure(options.video, "is an animated WebP, which ffmpeg cannot decode; make it a video or a GIF first");
        return;
    }
    if (decoders.contents.still_picture)
        plan.kind = VideoKind::still;
    // ffmpeg's image demuxer reads a '%' in a name as a pattern; the file
    // named is the one meant (it exists: a series would not).
    plan.literal_name = plan.kind != VideoKind::series && decoders.contents.format_name == "image2" &&
                        plan.input.find('%') != std::string::npos;
    const bool sound = sound_from_video(options, plan, decoders.contents, side);
    LoudnessMeter meter;
    if (sound)
        meter.start(options, plan, decoders.contents);
    start_picture(options, plan, decoders, times);
    // Without its sound the run has nothing to convert: the picture's
    // decoders are stopped (by end_decoders) as after a failed start.
    if (sound && decoders.started &&
        !start_sound(options, plan, decoders.contents, meter, decoders.sound, decoders.dithered_sound))
        decoders.started = false;
}

RunEnd end_decoders(const VideoOptions& options, const VideoPlan& plan, Decoders& decoders, const ConversionResult& loop,
                    bool side_failed) {
    ChildEnd picture_end;
    if (loop.end == ConversionEnd::input_ended || loop.end == ConversionEnd::picture_cut)
        picture_end = decoders.picture.wait();
    else
        decoders.picture.stop();
    bool failed = !decoders.started || loop.end == ConversionEnd::picture_cut || loop.end == ConversionEnd::input_failed ||
                  loop.end == ConversionEnd::stopped || side_failed;
    if (decoders.segmented && !end_segments(options, decoders.segments))
        failed = true;
    PictureEnd picture = PictureEnd::whole;
    if (decoders.started && interrupt_received() == 0) {
        if (!failed)
            picture = judge_picture(options, plan, decoders.contents, loop, decoders.picture, picture_end);
        if (!judge_sound(options, decoders.sound, decoders.dithered_sound.get()))
            failed = true;
    }
    decoders.sound.stop();
    if (interrupt_received() != 0)
        return RunEnd::interrupted;
    if (failed || picture == PictureEnd::failed)
        return RunEnd::failed;
    if (picture == PictureEnd::too_short) {
        report_too_short(options, loop);
        return RunEnd::too_short;
    }
    if (picture == PictureEnd::cut) {  // its whole records kept, as for one too short
        report_failure(options.video, cut_picture(options, plan, decoders.contents, loop.records)->c_str());
        return RunEnd::too_short;
    }
    return RunEnd::complete;
}
