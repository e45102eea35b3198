// framepack-video: from a video file to a frame file in one command.  ffmpeg
// decodes the video in two child processes, one for the picture (binary PGM
// frames of 304x40 through a pipe) and one for the sound (481 unsigned
// 8-bit samples a frame through another); framepack's own stream reader,
// packer and frame file writer do the rest, with every guarantee they keep
// for framepack.  main is the outline.
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include "child_process.h"
#include "console.h"
#include "dither.h"
#include "ffmpeg_commands.h"
#include "frame_file.h"
#include "picture/frame_source.h"
#include "picture/pack_picture.h"
#include "platform.h"
#include "segments.h"
#include "side_data.h"
#include "video_options.h"
#include "video_probe.h"

namespace {

// Runs a whole conversion: probes the video, starts the ffmpeg processes, then takes frames one by
// one through reading, dithering, packing and appending with their side data. The picture comes
// from one decoder or, for a video that fits, from parallel segments joined into a single pipe, so
// the frame loop is the same for both. Failures do not leave main at once after the frame file is
// open; they clear `started` or end the loop, so that the processes and files are always ended in
// the same order before anything more is reported.
constexpr std::uint8_t SILENCE = 128;  // the middle of unsigned 8-bit sound
constexpr std::size_t KEPT_ERROR_BYTES = 4096;
constexpr auto STATUS_EVERY = std::chrono::milliseconds(250);

// These buffers are reused for every frame: the bitmap is filled, dithered in place and packed
// into picture_block, which is appended together with side_block.
BitmapBuffer bitmap;
PictureBlock picture_block;
SideBlock side_block;
FileIdentity video_identity;

// Handed to open_frame_file as its check, so video_identity must be set before that call. A
// returned text is the reason for refusing the file; without it, the output could overwrite the
// video being read.
std::optional<std::string> refusal_by_inputs(const FileIdentity& frame, const char*) {
    if (frame.regular && same_file(frame, video_identity))
        return "is the video; choose another name for the frame file";
    return side_data_refusal(frame);
}

// A child ffmpeg and what it says on its standard error.
struct Decoder {
    ChildProcess process;
    // Filled by the listener thread through a pointer, so the Decoder must not move while that
    // thread runs, and the text is to be read only after end_decoder has joined it.
    std::string said;
    std::thread listener;
};

const char* MISSING_FFMPEG =
    "not found; install it (Debian: apt-get install ffmpeg; Windows: put ffmpeg.exe on the PATH)";

bool start_decoder(const std::vector<std::string>& argv, Decoder& decoder, const char* video) {
    ChildPipes pipes;
    pipes.from_stdout = pipes.from_stderr = true;
    const ChildStart started = start_child(argv, pipes, decoder.process);
    if (started == ChildStart::not_found) {
        report_failure("ffmpeg", MISSING_FFMPEG);
        return false;
    }
    if (started == ChildStart::failed) {
        report_failure(video, "cannot start ffmpeg", errno);
        return false;
    }
    // Standard error needs a reader of its own: if its pipe filled up, ffmpeg would block on it
    // while the frame loop waited for frames. The stdout descriptor is left for the caller.
    decoder.listener = start_output_collector(decoder.process.stderr_fd, &decoder.said, KEPT_ERROR_BYTES);
    decoder.process.stderr_fd = -1;  // the listener's
    return true;
}

// Ends the decoder: waits for it when it ran to its end, stops it when the
// run no longer needs it.  Its exit status, or 0 when it was stopped.
int end_decoder(Decoder& decoder, bool ran_to_end) {
    int status = 0;
    // main calls this for both decoders whether or not they were started; a negative id means
    // there is no process to end.
    if (decoder.process.id < 0)
        return 0;
    if (ran_to_end)
        status = wait_child(decoder.process);
    else
        stop_child(decoder.process);
    // Joined after the process has ended, which closes its side of the pipe and lets the listener
    // finish. A thread still joinable when its Decoder is destroyed would terminate the program.
    if (decoder.listener.joinable())
        decoder.listener.join();
    return status;
}

std::string clock_text(double seconds) {
    // Rounding comes before the split into fields, so 59.6 seconds gives 1:00 and not 0:60; 3675
    // seconds gives 1:01:15.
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
    // A rate of 0, before any time has passed, leaves out both the speed and the time left, which
    // would divide by it.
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
        // The total is an estimate and may be passed, in which case no time left is shown.
        if (total && *total > done)
            text += ", " + clock_text(static_cast<double>(*total - done) / rate) + " left";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    init_console("framepack-video");
    const VideoOptions options = read_video_options(argc, argv);
    switch (options.request) {
    case VideoRequest::help:
        std::fputs(VIDEO_USAGE_TEXT, stdout);
        std::fputs(VIDEO_HELP_TEXT, stdout);
        return 0;
    case VideoRequest::version: std::fputs(VIDEO_VERSION_TEXT, stdout); return 0;
    case VideoRequest::usage_error: report_usage(options.problem, VIDEO_USAGE_TEXT); return 2;
    case VideoRequest::convert: break;
    }
    if (!options.note.empty())
        report_note(options.note_name.c_str(), options.note.c_str());
    catch_interrupts();

    // The video is looked at, and the frame file checked and locked, before
    // anything else happens: a wrong name fails at once, and nothing is cut.
    const int video_fd = open_for_reading(options.video);
    if (video_fd < 0) {
        report_failure(options.video, "cannot open", errno);
        return 1;
    }
    // The identity is taken from the open descriptor and kept after it is closed, for
    // refusal_by_inputs to compare with the frame file.
    video_identity = identify_descriptor(video_fd);
    close_file(video_fd);
    // The side-data file is opened before the frame file because the check of the frame file ends
    // by asking side_data_refusal.
    if (options.sound == SoundFrom::file)
        open_side_data(options.side_file);
    if (!open_frame_file(options.frame_file, refusal_by_inputs)) {
        close_side_data();
        return 1;
    }

    VideoContents contents;
    // When the probe fails, `started` stays false: no decoder is started and the frame loop is
    // skipped, but the closing steps below still run.
    const bool probed = probe_video(options, contents);
    const double fps = std::strtod(options.fps.c_str(), nullptr);
    Decoder picture, sound;
    bool started = probed;
    if (started && options.sound == SoundFrom::video) {
        if (contents.has_sound) {
            started = start_decoder(sound_command(options), sound, options.video);
            if (started)
                open_side_data_stream(sound.process.stdout_fd, options.video, SILENCE);
        } else {
            report_note(options.video, "has no sound; the side data is silence");
            use_constant_side_data(SILENCE);
        }
    } else if (options.sound == SoundFrom::silence) {
        use_constant_side_data(SILENCE);
    }
    // A long video at a whole rate is decoded in segments at once (see segments.h).
    JoinedSegments segments;
    // With `segmented` true the `picture` decoder is never started, and the frames come from
    // segments.read_fd instead.
    const bool segmented = started && segments_fit(options, contents);
    if (segmented)
        started = start_segments(options, contents, segments);
    else if (started) {
        VideoOptions whole = options;
        whole.grid_start = picture_grid_start(options, contents.picture_start);
        started = start_decoder(picture_command(whole), picture, options.video);
    }

    // A named string and not a temporary, so that the pointer given to use_piped_frames stays
    // valid through the frame loop.
    const std::string picture_name = std::string(options.video) + ": ffmpeg";
    const bool status_line = !options.quiet && status_line_shown();
    // Progress text and the status line would mix on one terminal, so the text gives way there;
    // with stdout redirected both are written.
    const bool progress_text = !options.quiet && !(status_line && is_terminal(stdout));
    std::optional<std::int64_t> expected;
    // A part of a frame counts as one more, while the 1e-6 keeps rounding noise from adding a
    // frame: 10 seconds at 25 frames a second stays 250 even if the product comes out a hair above
    // it.
    if (contents.duration_seconds > 0)
        expected = static_cast<std::int64_t>(std::ceil(contents.duration_seconds * fps - 1e-6));
    // The last frame asked for lowers the estimate, or supplies it when the duration is unknown:
    // 99 means 100 frames. The cast comes before the addition, so the largest 32-bit number does
    // not overflow.
    if (options.last_frame && (!expected || *expected > static_cast<std::int64_t>(*options.last_frame) + 1))
        expected = static_cast<std::int64_t>(*options.last_frame) + 1;
    const auto begun = std::chrono::steady_clock::now();
    auto next_status = begun;
    std::int64_t converted = 0;
    bool stream_ended = false, picture_cut = false;
    const std::int32_t last = options.last_frame.value_or(std::numeric_limits<std::int32_t>::max());
    if (started) {
        use_piped_frames(segmented ? segments.read_fd : picture.process.stdout_fd, picture_name.c_str(),
                         StreamFormat::pgm, std::nullopt);
        for (std::int32_t k = 0; k <= last && interrupt_received() == 0; ++k) {
            // Only this exit marks the stream as ended; reaching the last frame, an interrupt or a
            // failed write does not, and the steps after the loop depend on the difference.
            if (!frame_arrives(k)) {
                stream_ended = true;
                break;
            }
            if (progress_text)
                print_progress(k);
            const FrameRead got = read_frame(k, bitmap);
            if (got == FrameRead::whole) {
                dither_to_display_greys(bitmap, options.dither);
                pack_picture(bitmap, picture_block);
            }
            picture_cut = got == FrameRead::cut;
            // Side data is read only for a whole picture, and a frame is counted only after its
            // record was appended, so `converted` is the number of complete records.
            if (got != FrameRead::whole || !read_side_data(k, side_block) ||
                !append_frame_record(picture_block, side_block))
                break;
            ++converted;
            const auto now = std::chrono::steady_clock::now();
            if (status_line && now >= next_status) {
                show_status(status_text(converted, expected, fps, std::chrono::duration<double>(now - begun).count()));
                next_status = now + STATUS_EVERY;
            }
            // Leaves before ++k: with no last frame given `last` is the largest 32-bit number, and
            // going past it would overflow.
            if (k == last)
                break;
        }
    }
    // A decoder whose output ended, or broke off inside a frame, is waited for so that its status
    // is known. In the other cases it may still be writing frames nobody will read, so it is
    // stopped and counts as status 0.
    int picture_status = end_decoder(picture, stream_ended || picture_cut);
    if (segmented) {
        // This joins the joiner thread, which writes `failure` and `ffmpeg_missing`; they must not
        // be read before it returns.
        end_segments(segments);
        if (segments.ffmpeg_missing)
            report_failure("ffmpeg", MISSING_FFMPEG);
        else if (!segments.failure.empty() && interrupt_received() == 0)
            report_failure(options.video, ("ffmpeg: " + segments.failure).c_str());
        picture_status = 0;  // said above
    }
    end_decoder(sound, false);  // its sound goes on (apad) until stopped; a failure shows in the side data
    close_frame_file();
    close_side_data();

    // Comes after both files are closed. Standard output is flushed by hand because a process that
    // dies by a signal does not flush its streams.
    if (interrupt_received() != 0) {
        report_interrupted_run(options.last_frame);
        std::fflush(stdout);
        end_by_signal(interrupt_received());
    }
    // ffmpeg's last line of output is given as the reason, or its status number when it said
    // nothing.
    if (started && picture_status != 0 && !picture_cut) {
        const std::string line = last_line(picture.said);
        report_failure(options.video, ("ffmpeg: " + (line.empty() ? "failed with status " + std::to_string(picture_status)
                                                                  : line)).c_str());
    } else if (started && stream_ended && converted == 0 && contents.has_picture && !failure_seen() &&
               !(options.last_frame && *options.last_frame < 0)) {
        // Said only when the video has a picture and nothing else was reported. A negative last
        // frame asks for no frames, so finding none is then no failure.
        report_failure(options.video, "no frame to convert: the part of the video chosen holds no picture");
    } else if (started && stream_ended && options.last_frame && converted <= *options.last_frame && converted > 0) {
        // With a last frame of 99 and 80 frames converted this says "0 to 79 of 0 to 99". Zero
        // frames are left out, as the range would end at -1.
        const std::string what = "too short: ends after frames 0 to " + std::to_string(converted - 1) + " of 0 to " +
                                 std::to_string(*options.last_frame);
        report_failure(options.video, what.c_str());
    }
    if (status_line && started) {
        char size[32];
        // Megabytes here are millions of bytes, worked out from the records appended and not from
        // the file's size.
        std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(converted) * RECORD_SIZE / 1e6);
        end_status(std::string(options.frame_file) + ": " + std::to_string(converted) + " frames, " +
                   clock_text(static_cast<double>(converted) / fps) + " at " + options.fps + " fps, " + size);
    }
    return failure_seen() ? 1 : 0;
}
