// framepack-video: from a video file to a frame file in one command.  ffmpeg
// decodes the video in two child processes, one for the picture (binary PGM
// frames of 304x40 through a pipe) and one for the sound (481 unsigned
// 8-bit samples a frame through another); framepack's own stream reader,
// packer and frame file writer do the rest, with every guarantee they keep
// for framepack.  main is the outline.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console.h"
#include "conversion_run.h"
#include "ffmpeg_child.h"
#include "ffmpeg_commands.h"
#include "frame_file.h"
#include "picture/frame_source.h"
#include "picture_shaping.h"
#include "platform/platform.h"
#include "segments.h"
#include "side_data.h"
#include "video_options.h"
#include "video_probe.h"

namespace {

constexpr auto STATUS_EVERY = std::chrono::milliseconds(250);
// The first moments' rate says little about the rest: no time left before.
constexpr double SECONDS_BEFORE_ESTIMATE = 2;

FileIdentity video_identity;

std::optional<std::string> refusal_by_inputs(const FileIdentity& frame, const char*) {
    if (frame.regular && same_file(frame, video_identity))
        return "is the video; choose another name for the frame file";
    return side_data_refusal(frame);
}

// Whether the video can be read, and which file it is, for the frame file
// to be told from it; whether it comes through a pipe ("-" is standard
// input).  A FIFO is not opened: that would wait for its writer, and take
// the place of ffmpeg's own open.
bool look_at_video(VideoOptions& options) {
    const char* video = options.video;
    if (std::string(video) == "-") {
        options.video_on_stdin = options.video_from_pipe = true;
        video_identity = identify_descriptor(0);
        return true;
    }
    video_identity = identify_file(video);
    if (video_identity.known && video_identity.pipe) {
        options.video_from_pipe = true;
        // /dev/stdin, say: the child reads the same standard input.
        options.video_on_stdin = same_file(video_identity, identify_descriptor(0));
        return true;
    }
    const int video_fd = open_for_reading(video);
    if (video_fd < 0) {
        report_failure(video, "cannot open", errno);
        return false;
    }
    video_identity = identify_descriptor(video_fd);
    close_file(video_fd);
    return true;
}

// A video from a pipe can be read once: one ffmpeg decodes picture and
// sound, with no probe before it.  Both come through relays, so that
// ffmpeg, writing them in its own order, never waits for the frame loop to
// want the one it writes.
bool start_piped(const VideoOptions& options, ChildProcess& decoder, BufferedRelay& picture, BufferedRelay& sound) {
    const bool with_sound = options.sound == SoundFrom::video;
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    pipes.from_fd3 = with_sound;
    pipes.share_stdin = options.video_on_stdin;
    if (!start_ffmpeg(decoder, with_sound ? picture_and_sound_command(options) : picture_command(options), pipes,
                      options.video))
        return false;
    if (!with_sound)
        return true;  // one output: ffmpeg's own pipe will do
    if (!picture.start(decoder.take_stdout()) || !sound.start(decoder.take_fd3())) {
        report_failure(options.video, "cannot read ffmpeg's output", errno);
        return false;
    }
    open_side_data_stream(sound.read_fd(), SILENT_SAMPLE);
    return true;
}

// The sound's ffmpeg, when the side data is the video's sound.
bool start_sound(const VideoOptions& options, const VideoContents& contents, ChildProcess& sound) {
    if (options.sound == SoundFrom::silence) {
        use_constant_side_data(SILENT_SAMPLE);
        return true;
    }
    if (options.sound != SoundFrom::video)
        return true;
    if (!contents.has_sound) {
        report_note(options.video, "has no sound; the side data is silence");
        use_constant_side_data(SILENT_SAMPLE);
        return true;
    }
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    if (!start_ffmpeg(sound, sound_command(options), pipes, options.video))
        return false;
    open_side_data_stream(sound.stdout_fd(), SILENT_SAMPLE);
    return true;
}

std::string clock_text(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// "frame 1234 of about 15000 (0:49 of 10:00), 512 frames/s, 0:28 left"
std::string status_text(std::int64_t done, std::optional<std::int64_t> total, double fps, double elapsed) {
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    std::string text = "frame " + std::to_string(done);
    if (total)
        text += " of about " + std::to_string(*total);
    text += " (" + clock_text(static_cast<double>(done) / fps);
    if (total)
        text += " of " + clock_text(static_cast<double>(*total) / fps);
    text += ")";
    if (rate > 0) {
        text += ", " + std::to_string(std::lround(rate)) + " frames/s";
        if (total && *total > done && elapsed >= SECONDS_BEFORE_ESTIMATE)
            text += ", " + clock_text(static_cast<double>(*total - done) / rate) + " left";
    }
    return text;
}


// How a run ended, for main's exit status.
enum class RunEnd { complete, failed, interrupted };

struct FrameLoop {
    std::int64_t converted = 0;
    bool stream_ended = false;  // the picture ended before LAST
    bool picture_cut = false;   // inside a frame
};

// The frames, one record each, until the picture ends, LAST is reached,
// a record cannot be made or the run is interrupted: framepack's run, with
// the dither before the packing and the status line after each record.
FrameLoop convert_frames(const VideoOptions& options, int picture_fd, const std::string& picture_name,
                         std::optional<std::int64_t> expected) {
    const double fps = options.fps;
    const bool status_line = !options.quiet && status_line_shown();
    const bool progress_text = !options.quiet && !(status_line && is_terminal(stdout));
    const auto begun = std::chrono::steady_clock::now();
    auto next_status = begun;
    PictureShaping shaping(options);
    use_shaped_frames(picture_fd, picture_name.c_str(), std::nullopt,
                      [&shaping](const StreamPicture& picture, BitmapBuffer& bitmap) { shaping.shape(picture, bitmap); });
    ConversionHooks hooks;
    if (progress_text)
        hooks.frame_starts = print_progress;
    hooks.record_made = [&](std::int64_t records) {
        const auto now = std::chrono::steady_clock::now();
        if (status_line && now >= next_status) {
            show_status(status_text(records, expected, fps, std::chrono::duration<double>(now - begun).count()));
            next_status = now + STATUS_EVERY;
        }
    };
    const ConversionResult run = run_conversion(options.last_frame, hooks);
    FrameLoop loop;
    loop.converted = run.records;
    loop.stream_ended = run.end == ConversionEnd::input_ended;
    loop.picture_cut = run.end == ConversionEnd::picture_cut;
    return loop;
}

// What the run made of the picture's end, said as a failure where it is one.
void judge_picture(const VideoOptions& options, const VideoContents& contents, const FrameLoop& loop,
                   const ChildProcess& picture, const ChildEnd& end) {
    if (end.outcome != ChildOutcome::succeeded && end.outcome != ChildOutcome::stopped && !loop.picture_cut) {
        report_ffmpeg_failure(options.video, "ffmpeg", picture, end);
    } else if (loop.stream_ended && loop.converted == 0 && contents.has_picture && !failure_seen() &&
               !(options.last_frame && *options.last_frame < 0)) {
        report_failure(options.video, "no frame to convert: the part of the video chosen holds no picture");
    } else if (loop.stream_ended && options.last_frame && loop.converted <= *options.last_frame && loop.converted > 0) {
        const std::string what = "too short: ends after frames 0 to " + std::to_string(loop.converted - 1) +
                                 " of 0 to " + std::to_string(*options.last_frame);
        report_failure(options.video, what.c_str());
    }
}

// The sound's ffmpeg ends only when stopped (apad), unless it failed: then
// its own line says why, and what the side data holds from there on.
void judge_sound(const VideoOptions& options, ChildProcess& sound) {
    const auto ended_in = side_data_ended_in();
    if (!sound.running() && !ended_in)
        return;
    if (!ended_in) {
        sound.stop();
        return;
    }
    const ChildEnd end = sound.wait();
    if (end.outcome == ChildOutcome::interrupted)
        return;
    report_ffmpeg_line(options.video, "ffmpeg",
                       sound.failure_line(end) + "; the sound is silence from frame " + std::to_string(*ended_in) + " on");
}

// The ffmpegs of a run and what the probe found.
struct Decoders {
    VideoContents contents;
    ChildProcess picture, sound;
    BufferedRelay piped_picture, piped_sound;
    JoinedSegments segments;
    bool segmented = false, started = false;

    int picture_fd() const {
        return segmented ? segments.read_fd : piped_picture.read_fd() >= 0 ? piped_picture.read_fd() : picture.stdout_fd();
    }
};

// The video is looked at, and the frame file checked and locked, before
// anything else happens: a wrong name fails at once, and nothing is cut.
bool open_files(VideoOptions& options) {
    if (!look_at_video(options))
        return false;
    if (options.sound == SoundFrom::file)
        open_side_data(options.side_file);
    FrameFileWay way;
    way.through_temporary = true;
    way.force = options.force;
    if (!open_frame_file(options.frame_file, refusal_by_inputs, way)) {
        close_side_data();
        return false;
    }
    return true;
}

// One ffmpeg for a pipe; for a file, the probe, then the sound's ffmpeg
// and the picture's, in segments where they give the same frames.
void start_decoders(const VideoOptions& options, Decoders& d) {
    if (options.video_from_pipe) {
        d.contents.has_picture = true;
        d.started = (options.sound == SoundFrom::video || start_sound(options, d.contents, d.sound)) &&
                    start_piped(options, d.picture, d.piped_picture, d.piped_sound);
        return;
    }
    // The frame times are read beside the probe (they take a read of the
    // whole file), when the options allow segments.
    PictureTimesProbe times;
    if (options_allow_segments(options))
        times.start(options);
    if (!probe_video(options, d.contents) || !start_sound(options, d.contents, d.sound))
        return;
    // A long video at a whole rate is decoded in segments at once (see segments.h).
    if (segments_may_fit(options, d.contents) && times.finish(d.contents) && segments_fit(options, d.contents)) {
        const SegmentPlan plan =
            plan_segments(options, d.contents, {std::max(1u, std::thread::hardware_concurrency()), available_memory()});
        if (plan.segments.size() > 1 && plan.jobs > 1) {
            d.segmented = d.started = start_segments(plan, d.segments);
            return;
        }
    }
    VideoOptions whole = options;
    whole.grid_start = picture_grid_start(options, d.contents.picture_start);
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    d.started = start_ffmpeg(d.picture, picture_command(whole), pipes, options.video);
}

// About how many frames the run makes, for the status line.
std::optional<std::int64_t> expected_frames(const VideoOptions& options, const VideoContents& contents) {
    std::optional<std::int64_t> expected;
    const double start = start_seconds(options);
    double length = contents.duration_seconds - start;
    if (!options.duration.empty())
        length = std::min(length, seconds_of(options.duration));
    if (contents.duration_seconds > 0 && length > 0)
        expected = std::llround(length * options.fps);
    if (options.last_frame && (!expected || *expected > static_cast<std::int64_t>(*options.last_frame) + 1))
        expected = static_cast<std::int64_t>(*options.last_frame) + 1;
    return expected;
}

// The picture's ffmpeg is waited for when its picture ended, stopped when
// the run no longer needs it; then what each ffmpeg's end means is said.
void end_decoders(const VideoOptions& options, Decoders& d, const FrameLoop& loop) {
    ChildEnd picture_end;
    if (loop.stream_ended || loop.picture_cut)
        picture_end = d.picture.wait();
    else
        d.picture.stop();
    d.piped_picture.stop();
    d.piped_sound.stop();
    if (d.segmented) {
        end_segments(d.segments);
        if (d.segments.ffmpeg_missing)
            report_not_found("ffmpeg");
        else if (!d.segments.failure.empty() && interrupt_received() == 0)
            report_ffmpeg_line(options.video, "ffmpeg", d.segments.failure);
    }
    if (d.started && interrupt_received() == 0) {
        if (!failure_seen())
            judge_picture(options, d.contents, loop, d.picture, picture_end);
        if (!options.video_from_pipe)  // there the sound ends with the picture
            judge_sound(options, d.sound);
    }
    d.sound.stop();
}

// "out.frames: 15000 frames, 10:00 at 25 fps, 53.8 MB" under the status line.
void end_status_line(const VideoOptions& options, const FrameLoop& loop) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(loop.converted) * RECORD_SIZE / 1e6);
    end_status(std::string(options.frame_file) + ": " + std::to_string(loop.converted) + " frames, " +
               clock_text(static_cast<double>(loop.converted) / options.fps) + " at " + options.fps_text + " fps, " +
               size);
}

}  // namespace

int main(int argc, char** argv) {
    init_console("framepack-video");
    VideoOptions options = read_video_options(argc, argv);
    switch (options.request) {
    case VideoRequest::help: std::fputs(video_help_text().c_str(), stdout); return 0;
    case VideoRequest::version: std::fputs(VIDEO_VERSION_TEXT, stdout); return 0;
    case VideoRequest::usage_error: report_usage(options.problem, VIDEO_USAGE_TEXT); return 2;
    case VideoRequest::convert: break;
    }
    if (!options.note.empty())
        report_note(options.note_name.c_str(), options.note.c_str());
    catch_interrupts();
    if (!open_files(options))
        return 1;

    Decoders decoders;
    start_decoders(options, decoders);
    FrameLoop loop;
    if (decoders.started)
        loop = convert_frames(options, decoders.picture_fd(), std::string(options.video) + ": ffmpeg",
                              expected_frames(options, decoders.contents));
    end_decoders(options, decoders, loop);

    const RunEnd run = interrupt_received() != 0 ? RunEnd::interrupted : failure_seen() ? RunEnd::failed : RunEnd::complete;
    close_frame_file(run == RunEnd::failed ? FrameFileEnd::discard : FrameFileEnd::keep);
    close_side_data();
    switch (run) {
    case RunEnd::interrupted: end_interrupted_run(options.last_frame);
    case RunEnd::failed: return 1;
    case RunEnd::complete: break;
    }
    if (!options.quiet && status_line_shown() && decoders.started)
        end_status_line(options, loop);
    return failure_seen() ? 1 : 0;  // the frame file's close can fail too
}
