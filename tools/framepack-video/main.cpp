// framepack-video: from a video file to a frame file in one command.  ffmpeg
// decodes the video in two child processes, one for the picture (binary PGM
// frames through a pipe, shaped to the screen here) and one for the sound
// (481 unsigned 8-bit samples a frame through another); framepack's own
// frame loop, packer and frame file writer do the rest, with every
// guarantee they keep for framepack.  A piped video is copied to a file
// first, so it gives the records of that file.  main is the outline: the
// video, the side data and the writer are opened in that order, then the
// decoders started, and their frames handed to the run.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/console.h"
#include "conversion_run.h"
#include "ffmpeg_child.h"
#include "ffmpeg_commands.h"
#include "frame_file.h"
#include "picture_shaping.h"
#include "platform/terminal.h"
#include "platform/files.h"
#include "platform/file_identity.h"
#include "platform/signals.h"
#include "platform/memory.h"
#include "segments.h"
#include "loudness.h"
#include "side_data.h"
#include "sound_dither.h"
#include "status_text.h"
#include "picture_series.h"
#include "video_copy.h"
#include "video_frames.h"
#include "video_options.h"
#include "video_probe.h"

namespace {

constexpr auto STATUS_EVERY = std::chrono::milliseconds(250);

// The video, as an input the frame file must not be.
struct VideoFile : RunInput {
    FileIdentity identity;
    std::optional<std::string> refusal(const FileIdentity& frame, const char*) const override {
        if (frame.regular && same_file(frame, identity))
            return "is the video; choose another name for the frame file";
        return std::nullopt;
    }
};

// A video that comes through a pipe: it is copied before it is read.
struct PipedVideo {
    int fd = -1;               // standard input, or the FIFO once opened
    std::string fifo;          // a FIFO to open: only after the frame file, since it waits for its writer
    VideoCopy copy;
    bool wanted() const { return fd >= 0 || !fifo.empty(); }
};

// A name that reaches another file in a child than here: the child has
// descriptors of its own (/dev/stdin, /dev/fd/N, /proc/self/fd/N).
bool names_a_descriptor(const std::string& name) {
    for (const char* stream : {"/dev/stdin", "/dev/stdout", "/dev/stderr"})
        if (name == stream)
            return true;
    if (name.rfind("/dev/fd/", 0) == 0)
        return true;
    // /proc/self/fd/N, /proc/PID/fd/N
    const std::size_t fd = name.find("/fd/");
    return name.rfind("/proc/", 0) == 0 && fd != std::string::npos && name.find('/', 6) == fd;
}

// A regular file behind a descriptor's name is read by the name of the
// file itself, where the system tells it; otherwise it is copied.
void read_by_its_own_name(const char* name, int fd, const VideoFile& video, VideoOptions& options, PipedVideo& piped) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(name, error);
    if (!error && !names_a_descriptor(real.string()) && names_file(real.string().c_str(), video.identity)) {
        options.input = real.string();
        return;
    }
    piped.fd = fd;
}

// Whether the video can be read, and which file it is, for the frame file
// to be told from it; whether it comes through a pipe ("-" is standard
// input) or is a numbered series of pictures.
bool look_at_video(VideoOptions& options, VideoFile& file, PipedVideo& piped) {
    const char* video = options.video;
    FileIdentity& video_identity = file.identity;
    options.input = video;
    if (std::string(video) == "-") {
        video_identity = identify_descriptor(0);
        set_binary_mode(0);
        if (video_identity.regular)
            read_by_its_own_name("/dev/stdin", 0, file, options, piped);
        else
            piped.fd = 0;
        return true;
    }
    video_identity = identify_file(video);
    if (!video_identity.known && is_series_name(video)) {
        options.series = true;
        const std::optional<long> start = series_start(video);
        options.series_start = start.value_or(0);
        return start.has_value();
    }
    if (video_identity.known && video_identity.pipe) {
        piped.fifo = video;
        return true;
    }
    const int video_fd = open_for_reading(video);
    if (video_fd < 0) {
        report_failure(video, "cannot open", errno);
        return false;
    }
    video_identity = identify_descriptor(video_fd);
    if (names_a_descriptor(video) && video_identity.regular) {
        read_by_its_own_name(video, video_fd, file, options, piped);
        if (piped.fd == video_fd)
            return true;  // kept open, to be copied
    }
    close_file(video_fd);
    return true;
}

// A piped video to a file beside the frame file, then read as that file.
CopyEnd copy_piped_video(VideoOptions& options, PipedVideo& piped) {
    if (!piped.fifo.empty()) {
        piped.fd = open_for_reading(piped.fifo.c_str());  // waits for the FIFO's writer
        if (piped.fd < 0 && errno == EINTR && interrupt_received() != 0)
            return CopyEnd::interrupted;
        if (piped.fd < 0) {
            report_failure(options.video, "cannot open", errno);
            return CopyEnd::failed;
        }
    }
    const CopyEnd end = piped.copy.make(piped.fd, options.video, options.frame_file);
    if (!piped.fifo.empty() || piped.fd > 2)
        close_file(piped.fd);
    if (end == CopyEnd::made) {
        options.input = piped.copy.name();
        report_note(options.video, ("read from a copy " + piped.copy.place() + " (" + megabytes_text(piped.copy.size()) +
                                    (piped.copy.unnamed() ? "), which has no name: nothing is left of it"
                                                          : "), removed at the end"))
                                       .c_str());
    }
    return end;
}

// The part's sound measured by an ffmpeg of its own, and the filters that
// bring it to its loudness (none where it is loud enough, --loudness off,
// or the measure fails: the sound's own ffmpeg then says why).
std::string loudness_filters_for(const VideoOptions& options, const VideoContents& contents) {
    if (!options.loudness_target)
        return "";
    ChildPipes pipes;
    pipes.collect_stderr = true;
    ChildProcess meter;
    if (launch_ffmpeg(meter, loudness_command(options, contents), pipes))
        return "";
    if (meter.wait().outcome != ChildOutcome::succeeded)
        return "";
    const std::optional<Loudness> measured = read_loudness(meter.error_output());
    if (!measured)
        return "";
    const LoudnessChange change = loudness_change(options, *measured);
    const std::string note = loudness_note(options, *measured, change);
    if (!note.empty())
        report_note(options.video, note.c_str());
    return loudness_filters(change);
}

// The sound's ffmpeg, when the side data is the video's sound.
bool start_sound(const VideoOptions& options, const VideoContents& contents, ChildProcess& sound, SideData& side,
                 std::unique_ptr<DitheredSound>& dithered) {
    if (options.sound == SoundFrom::silence) {
        side.use_constant(SILENT_SAMPLE);
        return true;
    }
    if (options.sound != SoundFrom::video)
        return true;
    if (!contents.has_sound) {
        if (!options.series && !contents.still_picture)  // a picture has none to lose
            report_note(options.video, "has no sound; the side data is silence");
        side.use_constant(SILENT_SAMPLE);
        return true;
    }
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    VideoOptions sound_options = sound_part(options, contents);
    sound_options.loudness_filters = loudness_filters_for(options, contents);
    if (interrupt_received() != 0)
        return false;
    if (!start_ffmpeg(sound, sound_command(sound_options), pipes, options.video))
        return false;
    // The part's first sample on the whole run's count keys the dither.
    const std::int64_t first_frame = std::llround(start_seconds(options) * options.fps);
    dithered = std::make_unique<DitheredSound>(sound.stdout_fd(), first_frame * static_cast<std::int64_t>(SIDE_DATA_SIZE));
    return true;
}

// How a run ended, for main's exit status: whole, cut short by the video's
// end before LAST (the records kept), failed, or interrupted.
enum class RunEnd { complete, too_short, failed, interrupted };

struct FrameLoop {
    std::int64_t converted = 0;
    bool stream_ended = false;  // the picture ended before LAST
    bool picture_cut = false;   // inside a frame
    bool read_failed = false;   // the picture's pipe could not be read
    bool stopped = false;       // a record could not be made
};

// The ffmpegs of a run and what the probe found.
struct Decoders {
    VideoContents contents;
    ChildProcess picture, sound;
    std::unique_ptr<DitheredSound> dithered_sound;  // the side data, when it is the video's sound
    JoinedSegments segments;
    bool segmented = false, started = false;
};

// The files of a run: the video, the side data, the frame file's writer,
// and the copy of a piped video.
struct RunFiles {
    VideoFile video;
    PipedVideo piped;
    SideData side;
    FrameFileWriter writer;
};

// About how many frames the run makes, for the status line.
std::optional<std::int64_t> expected_frames(const VideoOptions& options, const VideoContents& contents) {
    std::optional<std::int64_t> expected;
    const double length = options.still ? (options.duration.empty() ? 1 / options.fps : seconds_of(options.duration))
                                        : part_length(options, contents, start_seconds(options));
    if ((contents.duration_seconds > 0 || options.still) && length > 0)
        expected = std::llround(length * options.fps);
    if (options.last_frame && (!expected || *expected > static_cast<std::int64_t>(*options.last_frame) + 1))
        expected = static_cast<std::int64_t>(*options.last_frame) + 1;
    return expected;
}

// The frames, one record each, until the picture ends, LAST is reached,
// a record cannot be made or the run is interrupted: framepack's run, with
// the dither before the packing and the status line after each record.
FrameLoop convert_frames(const VideoOptions& options, Decoders& d, RunFiles& files) {
    const double fps = options.fps;
    const bool status_line = status_line_shown();
    const bool progress_text = !options.quiet && !(status_line && is_terminal(stdout));
    const std::optional<std::int64_t> expected = expected_frames(options, d.contents);
    const auto begun = std::chrono::steady_clock::now();
    auto next_status = begun;
    PictureShaping shaping(options);
    const std::string picture_name = std::string(options.video) + ": ffmpeg";
    std::unique_ptr<FrameSource> source;
    if (d.segmented)
        source = std::make_unique<SegmentFrames>(d.segments, picture_name, shaping);
    else
        source = std::make_unique<DecodedFrames>(d.picture.stdout_fd(), picture_name, shaping);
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
    SideDataSource& side = d.dithered_sound ? static_cast<SideDataSource&>(*d.dithered_sound) : files.side;
    const ConversionResult run = run_conversion(*source, side, files.writer, options.last_frame, hooks);
    FrameLoop loop;
    loop.converted = run.records;
    loop.stream_ended = run.end == ConversionEnd::input_ended;
    loop.picture_cut = run.end == ConversionEnd::picture_cut;
    loop.read_failed = run.end == ConversionEnd::input_failed;
    loop.stopped = run.end == ConversionEnd::stopped;
    return loop;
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
std::optional<std::string> cut_picture(const VideoOptions& options, const VideoContents& contents,
                                       std::int64_t records) {
    if (options.series || options.still || contents.stated_picture_seconds <= 0)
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
PictureEnd judge_picture(const VideoOptions& options, const VideoContents& contents, const FrameLoop& loop,
                         const ChildProcess& picture, const ChildEnd& end) {
    if (end.outcome != ChildOutcome::succeeded && end.outcome != ChildOutcome::stopped && !loop.picture_cut) {
        report_ffmpeg_failure(options.video, "ffmpeg", picture, end);
        return PictureEnd::failed;
    }
    if (loop.stream_ended && loop.converted == 0 && contents.has_picture &&
        !(options.last_frame && *options.last_frame < 0)) {
        report_failure(options.video, "no frame to convert: the part of the video chosen holds no picture");
        return PictureEnd::failed;
    }
    if (options.series && loop.stream_ended && loop.converted > 0) {
        // ffmpeg ends a series at its first missing number.
        const auto skipped = static_cast<long>(std::llround(start_seconds(options) * options.fps));
        if (const auto gap = series_gap(options.video, options.series_start + skipped, loop.converted))
            report_note(options.video, gap->c_str());
    }
    if (loop.stream_ended && loop.converted > 0 && cut_picture(options, contents, loop.converted))
        return PictureEnd::cut;  // which ffmpeg's errors at the cut do not need to repeat
    // A video damaged inside that ffmpeg decoded to its end all the same:
    // its frames are there, some as ffmpeg mended them.
    if (end.outcome == ChildOutcome::succeeded) {
        if (const std::size_t errors = error_lines(picture.error_output())) {
            const std::string what = "ffmpeg: " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                                     " while decoding, the first: " + cause_line(picture.error_output());
            report_note(options.video, what.c_str());
        }
    }

    if (loop.stream_ended && options.last_frame && loop.converted <= *options.last_frame && loop.converted > 0)
        return PictureEnd::too_short;
    return PictureEnd::whole;
}

void report_too_short(const VideoOptions& options, const FrameLoop& loop) {
    const std::string what = "too short: ends after " + frames_held_text(loop.converted, options.last_frame);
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
    report_ffmpeg_line(options.video, "ffmpeg",
                       ffmpeg_failure_line(sound, end) + "; the sound is silence from frame " + std::to_string(*ended_in) + " on");
    return false;
}

enum class Opened { ready, failed, interrupted };

// The video is looked at, and the frame file checked and locked, before
// anything else happens: a wrong name fails at once, and nothing is cut.
// A piped video is copied then, beside the frame file.
Opened open_files(VideoOptions& options, RunFiles& files) {
    if (!look_at_video(options, files.video, files.piped))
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
    switch (copy_piped_video(options, files.piped)) {
    case CopyEnd::made: return Opened::ready;
    case CopyEnd::interrupted: return Opened::interrupted;
    case CopyEnd::failed: break;
    }
    files.writer.close(FrameFileEnd::discard);
    files.side.close();
    return Opened::failed;
}

// The probe, then the sound's ffmpeg and the picture's, in segments where
// they give the same frames.
void start_decoders(VideoOptions& options, Decoders& d, SideData& side) {
    // The frame times are read beside the probe (they take a read of the
    // whole file), when the options allow segments.
    PictureTimesProbe times;
    const bool segments_allowed = options_allow_segments(options) && !options.series;
    if (segments_allowed)
        times.start(options);
    if (!probe_video(options, d.contents))
        return;
    if (is_animated_webp(options, d.contents)) {
        report_failure(options.video, "is an animated WebP, which ffmpeg cannot decode; make it a video or a GIF first");
        return;
    }
    options.still = d.contents.still_picture;
    // ffmpeg's image demuxer reads a '%' in a name as a pattern; the file
    // named is the one meant (it exists: a series would not).
    options.literal_name = !options.series && d.contents.format_name == "image2" &&
                           options.input.find('%') != std::string::npos;
    if (!start_sound(options, d.contents, d.sound, side, d.dithered_sound))
        return;
    // A long video at a whole rate is decoded in segments at once (see segments.h).
    if (segments_allowed && !options.still && segments_may_fit(options, d.contents) && times.finish(d.contents) &&
        segments_fit(options, d.contents)) {
        const SegmentPlan plan =
            plan_segments(options, d.contents, {std::max(1u, std::thread::hardware_concurrency()), available_memory()});
        if (plan.segments.size() > 1 && plan.jobs > 1) {
            d.segments.start(plan);
            d.segmented = d.started = true;
            return;
        }
    }
    ChildPipes pipes;
    pipes.from_stdout = pipes.collect_stderr = true;
    d.started = start_ffmpeg(d.picture, picture_command(one_process_picture(options, d.contents)), pipes, options.video);
}

// The segments' end, once the frame loop is done; false when one failed or
// did not start (reported).
bool end_segments(const VideoOptions& options, JoinedSegments& segments) {
    segments.end();
    if (segments.start_failure()) {
        report_start_failure(options.video, *segments.start_failure());
        return false;
    }
    if (!segments.failure().empty() && interrupt_received() == 0) {
        report_ffmpeg_line(options.video, "ffmpeg", segments.failure());
        return false;
    }
    return true;
}

// The picture's ffmpeg is waited for when its picture ended, stopped when
// the run no longer needs it; then what each ffmpeg's end means is said.
// `files_failed`: the side data or the frame file failed on the way.
RunEnd end_decoders(const VideoOptions& options, Decoders& d, const FrameLoop& loop, RunFiles& files) {
    ChildEnd picture_end;
    if (loop.stream_ended || loop.picture_cut)
        picture_end = d.picture.wait();
    else
        d.picture.stop();
    bool failed = !d.started || loop.picture_cut || loop.read_failed || loop.stopped || files.side.failed();
    if (d.segmented && !end_segments(options, d.segments))
        failed = true;
    PictureEnd picture = PictureEnd::whole;
    if (d.started && interrupt_received() == 0) {
        if (!failed)
            picture = judge_picture(options, d.contents, loop, d.picture, picture_end);
        if (!judge_sound(options, d.sound, d.dithered_sound.get()))
            failed = true;
    }
    d.sound.stop();
    if (interrupt_received() != 0)
        return RunEnd::interrupted;
    if (failed || picture == PictureEnd::failed)
        return RunEnd::failed;
    if (picture == PictureEnd::too_short) {
        report_too_short(options, loop);
        return RunEnd::too_short;
    }
    if (picture == PictureEnd::cut) {  // its whole records kept, as for one too short
        report_failure(options.video, cut_picture(options, d.contents, loop.converted)->c_str());
        return RunEnd::too_short;
    }
    return RunEnd::complete;
}

// "out.frames: 15000 frames, 10:00 at 25 fps, 53.8 MB" under the status line.
void end_status_line(const VideoOptions& options, const FrameLoop& loop) {
    end_status(std::string(options.frame_file) + ": " + std::to_string(loop.converted) + " frames, " +
               clock_text(static_cast<double>(loop.converted) / options.fps) + " at " + options.fps_text + " fps, " +
               megabytes_text(static_cast<std::uint64_t>(loop.converted) * RECORD_SIZE));
}

}  // namespace

int main(int argc, char** argv) {
    init_console("framepack-video");
    VideoOptions options = read_video_options(argc, argv);
    if (const auto status = answer_command_line(options.outcome, options.problem,
                                                {VIDEO_USAGE_TEXT, video_help_text(), VIDEO_VERSION_TEXT}))
        return *status;
    set_quiet(options.quiet);
    if (!options.note.empty())
        report_note(options.note_name.c_str(), options.note.c_str());
    catch_interrupts();
    RunFiles files;
    switch (open_files(options, files)) {
    case Opened::ready: break;
    case Opened::failed: return 1;
    case Opened::interrupted:
        files.writer.close(FrameFileEnd::discard);
        files.side.close();
        end_interrupted_run(files.writer, options.last_frame);
    }

    Decoders decoders;
    start_decoders(options, decoders, files.side);
    FrameLoop loop;
    if (decoders.started)
        loop = convert_frames(options, decoders, files);
    const RunEnd run = end_decoders(options, decoders, loop, files);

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
