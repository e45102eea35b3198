// Feeding ffmpeg: the pictures go through its standard input as raw grey
// frames of 304x39 samples, which ffmpeg scales by nearest neighbour; the
// side data goes through a second pipe as unsigned 8-bit mono sound, from a
// thread of its own with a reader of its own, so that neither pipe can hold
// up the other however ffmpeg interleaves its reads.  ffmpeg's standard
// error is read by a third thread, and its last line is what a failure
// reports.
#include "video_preview.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "option_table.h"  // number_text
#include "platform/console.h"
#include "status_text.h"
#include "ffmpeg_child.h"
#include "platform/input_file.h"
#include "output_file.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/file_identity.h"
#include "platform/signals.h"
#include "platform/threads.h"
#include "platform/replacement_file.h"

namespace {

constexpr unsigned COMPRESSED_AUDIO_RATE = 48000;  // a rate AAC and Opus have; 481 x fps is rarely one

// libopus starts every stream with this many samples at 48 kHz that the
// player skips; in WebM the sound then plays that much early against the
// picture (measured: 7 ms), unless its input starts that much later.
constexpr double OPUS_PRE_SKIP_SECONDS = 312.0 / 48000;

struct ContainerArguments {
    const char* format;             // ffmpeg's name of the container
    std::vector<std::string> codecs;
    bool even_size;                 // the codec wants even width and height
    bool resample;                  // the sound goes at COMPRESSED_AUDIO_RATE
    double sound_delay = 0;         // seconds the sound input starts late, to play in step
};

ContainerArguments arguments_for(VideoContainer container) {
    switch (container) {
    case VideoContainer::mkv: return {"matroska", {"-c:v", "ffv1", "-c:a", "flac"}, false, false};
    case VideoContainer::webm:
        return {"webm", {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-c:a", "libopus"}, true, true, OPUS_PRE_SKIP_SECONDS};
    case VideoContainer::mov:
        return {"mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, true, true};
    case VideoContainer::mp4: break;
    }
    return {"mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, true, true};
}

// `sound_input`: where ffmpeg reads the sound ("pipe:3", or a file).
std::vector<std::string> ffmpeg_command(const VideoPlan& plan, const std::string& output, const std::string& sound_input) {
    const ContainerArguments container = arguments_for(plan.container);
    const std::string fps = number_text(plan.fps);
    std::vector<std::string> argv = ffmpeg_quiet_start();
    argv.erase(argv.begin() + 1);  // -nostdin: its standard input is the pictures
    argv.insert(argv.end(), {"-y", "-f", "rawvideo", "-pix_fmt", "gray",
                                     "-video_size", std::to_string(ROW_SAMPLES) + "x" + std::to_string(PACKED_ROWS),
                                     "-framerate", fps, "-i", "pipe:0"});
    if (plan.sound && container.sound_delay > 0)
        argv.insert(argv.end(), {"-itsoffset", std::to_string(container.sound_delay)});
    if (plan.sound)
        argv.insert(argv.end(), {"-f", "u8", "-ar", std::to_string(sound_sample_rate(plan.fps)), "-ac", "1",
                                 "-i", sound_input, "-map", "0:v", "-map", "1:a"});
    std::string filter = "scale=iw*" + std::to_string(plan.scale) + ":ih*" + std::to_string(plan.scale) +
                         ":flags=neighbor";
    if (container.even_size && (PACKED_ROWS * plan.scale) % 2 != 0)
        filter += ",pad=iw:ih+1";  // one black row more
    argv.insert(argv.end(), {"-vf", filter});
    argv.insert(argv.end(), container.codecs.begin(), container.codecs.end());
    if (plan.sound && container.resample)
        argv.insert(argv.end(), {"-ar", std::to_string(COMPRESSED_AUDIO_RATE)});
    argv.insert(argv.end(), {"-f", container.format, ffmpeg_file_name(output)});
    return argv;
}

// The records the video plays: those chosen, and a last one cut inside its
// side data.
std::uint64_t played_records(const VideoPlan& plan) { return plan.records.count + (plan.cut_record_bytes != 0 ? 1 : 0); }

// The sound: each record's side data, read through a stream of its own.
// False when a write failed (errno set) before the end.
bool feed_sound(int fd, FileDescriptor frame_file, const VideoPlan& plan) {
    bool written = true;
    std::FILE* in = stream_on_descriptor(frame_file.get(), "rb");
    if (in != nullptr)
        frame_file.release();  // the stream's now
    std::array<std::uint8_t, SIDE_DATA_SIZE> side;
    const std::uint64_t records = played_records(plan);
    for (std::uint64_t i = 0; in != nullptr && i < records; ++i) {
        const std::uint64_t k = i < plan.records.count ? plan.records.record(i) : plan.records.record(i - 1) + 1;
        side.fill(SILENT_SAMPLE);
        std::size_t wanted = SIDE_DATA_SIZE;
        if (i == plan.records.count)  // the cut record: what it has, then silence
            wanted = plan.cut_record_bytes > SIDE_DATA_OFFSET
                         ? std::min<std::size_t>(SIDE_DATA_SIZE, plan.cut_record_bytes - SIDE_DATA_OFFSET)
                         : 0;
        const auto offset = static_cast<long>(k * RECORD_SIZE + SIDE_DATA_OFFSET);
        if (wanted > 0 && (std::fseek(in, offset, SEEK_SET) != 0 || std::fread(side.data(), 1, wanted, in) != wanted))
            break;  // the picture's reader reports a file that changed
        if (!write_fully(fd, side.data(), side.size(), WhenInterrupted::give_up)) {
            written = false;
            break;  // ffmpeg has gone (its status says why), or the file is full
        }
    }
    const int error = errno;
    if (in != nullptr)
        std::fclose(in);
    errno = error;
    return written;
}

// Where children take no descriptor 3: the whole sound in a temporary file
// beside the video, for ffmpeg to read as a file; removed when `sound`
// goes.  False, reported, when it cannot be written.
bool write_sound_file(const VideoPlan& plan, FileDescriptor frame_file, const char* video_name, ReplacementFile& sound) {
    FileDescriptor sound_file = sound.create(final_name_of(video_name));
    if (!sound_file.is_open()) {
        report_failure(video_name, "cannot create a file for the sound beside it", errno);
        return false;
    }
    const bool written = feed_sound(sound_file.get(), std::move(frame_file), plan);
    const int error = errno;
    if (!sound_file.close() || !written) {
        report_failure(video_name, "cannot write the sound beside it", written ? errno : error);
        return false;
    }
    return true;
}

enum class Feeding {
    fed,          // every picture went to ffmpeg
    ffmpeg_gone,  // ffmpeg stopped taking them: its status and last line say why
    abandoned,    // an interrupt, or a record that could not be read (reported)
};

// A few times a second is enough for a person; every frame would cost.
constexpr auto STATUS_EVERY = std::chrono::milliseconds(250);

Feeding feed_pictures(int fd, const VideoPlan& plan, FrameRecords& frames) {
    std::array<std::uint8_t, PACKED_ROWS * ROW_SAMPLES> grey;
    FrameRecord record;
    const std::uint64_t records = played_records(plan);
    const auto begun = std::chrono::steady_clock::now();
    auto next_status = begun;
    for (std::uint64_t i = 0; i < records; ++i) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_status) {
            show_status(status_parts(static_cast<std::int64_t>(i), static_cast<std::int64_t>(records), plan.fps,
                                     std::chrono::duration<double>(now - begun).count()));
            next_status = now + STATUS_EVERY;
        }
        if (interrupt_received() != 0)
            return Feeding::abandoned;
        const bool read = i < plan.records.count ? frames.read_frame_record(plan.records.record(i), record)
                                                 : frames.read_cut_record(record);
        if (!read)
            return Feeding::abandoned;
        record_greys(record, grey.data());
        // An interrupt ends a write that waits for an ffmpeg that does not read.
        if (!write_fully(fd, grey.data(), grey.size(), WhenInterrupted::give_up))
            return interrupt_received() != 0 ? Feeding::abandoned : Feeding::ffmpeg_gone;
    }
    return Feeding::fed;
}

// The sound's own reader of the frame file, the same file as the records';
// none, said, when it cannot be opened.
FileDescriptor open_sound_source(const FrameRecords& frames) {
    FileDescriptor source(open_for_reading(frames.name()));
    if (!source.is_open() || !same_file(identify_descriptor(source.get()), frames.identity())) {
        report_failure(frames.name(), "cannot open", !source.is_open() ? errno : ENOENT);
        return FileDescriptor();
    }
    return source;
}

struct Played {
    Feeding feeding = Feeding::fed;
    ChildEnd end;
};

// The pictures to ffmpeg's input and, from `sound_source` when it is piped,
// the sound to its second, on a thread of its own; then ffmpeg's end.
Played play(ChildProcess& ffmpeg, const VideoPlan& plan, FrameRecords& frames, FileDescriptor sound_source) {
    const bool sound_piped = sound_source.is_open();
    std::atomic<bool> sound_fed{!sound_piped};
    std::thread sound;
    if (sound_piped)
        // The thread's function is copied: the descriptor goes to it bare, and is owned there.
        sound = start_helper_thread([&ffmpeg, source = sound_source.release(), &plan, &sound_fed] {
            feed_sound(ffmpeg.second_input_fd(), FileDescriptor(source), plan);
            ffmpeg.close_second_input();  // ffmpeg may want the sound's end before more pictures
            sound_fed = true;
        });
    Played played;
    played.feeding = feed_pictures(ffmpeg.stdin_fd(), plan, frames);
    ffmpeg.close_stdin();
    // The sound is fed to its end before ffmpeg can finish, unless the run
    // is interrupted while ffmpeg does not read it.
    while (played.feeding != Feeding::abandoned && !sound_fed && interrupt_received() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_SLICE_MILLISECONDS));
    if (interrupt_received() != 0)
        played.feeding = Feeding::abandoned;
    if (played.feeding == Feeding::abandoned)
        ffmpeg.kill_now();  // quietly: the interrupt or the reader says why; the sound's writes end
    if (sound.joinable())
        sound.join();
    ffmpeg.close_second_input();
    if (played.feeding == Feeding::abandoned)
        ffmpeg.stop();
    else
        played.end = ffmpeg.wait();
    return played;
}

// ffmpeg's line, with the file it writes named by the user's own name for it.
Failure video_failure(const ChildProcess& ffmpeg, const ChildEnd& end, const std::string& written, const char* video_name) {
    std::string line = ffmpeg_failure_line(ffmpeg, end);
    for (std::size_t at = line.find(written); !written.empty() && at != std::string::npos;
         at = line.find(written, at + std::strlen(video_name)))
        line.replace(at, written.size(), video_name);
    return ffmpeg_line_failure(video_name, "ffmpeg", line);
}

}  // namespace

bool render_video(FrameRecords& frames, const VideoPlan& plan, const char* video_name) {
    FileDescriptor sound_source;
    if (plan.sound && !(sound_source = open_sound_source(frames)).is_open())
        return false;
    OutputFile out;
    if (!create_output_for_program(video_name, out))
        return false;
    // The sound through a pipe of its own as ffmpeg's descriptor 3, or a file.
    const bool sound_piped = plan.sound && children_take_descriptor_3();
    ReplacementFile sound_file;
    std::string sound_input = "pipe:3";
    if (plan.sound && !sound_piped) {
        if (!write_sound_file(plan, std::move(sound_source), video_name, sound_file)) {
            finish_output_of_program(out, false);
            return false;
        }
        sound_input = ffmpeg_file_name(sound_file.temporary_name());
    }
    ChildPipes pipes;
    pipes.to_stdin = pipes.collect_stderr = true;
    pipes.to_second_input = sound_piped;
    ChildProcess ffmpeg;
    if (!reported(start_ffmpeg(ffmpeg, ffmpeg_command(plan, writing_name(out), sound_input), pipes, video_name))) {
        finish_output_of_program(out, false);
        return false;
    }
    const Played played = play(ffmpeg, plan, frames, std::move(sound_source));
    const bool complete = played.feeding == Feeding::fed && played.end.outcome == ChildOutcome::succeeded;
    if (played.feeding != Feeding::abandoned && played.end.outcome != ChildOutcome::interrupted && !complete)
        report_failure(video_failure(ffmpeg, played.end, writing_name(out), video_name));
    const bool finished = finish_output_of_program(out, complete);
    if (finished) {
        // "out.mp4: 500 frames, 0:20 at 25 fps" under the status line.
        const std::uint64_t shown = played_records(plan);
        end_status(std::string(video_name) + ": " + std::to_string(shown) + " frames, " +
                   clock_text(static_cast<double>(shown) / plan.fps) + " at " + number_text(plan.fps) + " fps");
    }
    return finished;
}
