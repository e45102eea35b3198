// Feeding ffmpeg: the pictures go through its standard input as raw grey
// frames of 304x39 samples, which ffmpeg scales by nearest neighbour; the
// side data goes through a second pipe as unsigned 8-bit mono sound, from a
// thread of its own with a reader of its own, so that neither pipe can hold
// up the other however ffmpeg interleaves its reads.  ffmpeg's standard
// error is read by a third thread, and its last line is what a failure
// reports.
#include "video_preview.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "console.h"
#include "contact_sheet.h"  // GREY_STEP
#include "output_file.h"
#include "platform.h"

namespace {

constexpr std::uint8_t SILENCE = 128;  // the middle of unsigned 8-bit sound
constexpr unsigned COMPRESSED_AUDIO_RATE = 48000;  // a rate AAC and Opus have; 481 x fps is rarely one
constexpr std::size_t KEPT_ERROR_BYTES = 4096;

struct ContainerArguments {
    const char* format;             // ffmpeg's name of the container
    std::vector<std::string> codecs;
    bool even_size;                 // the codec wants even width and height
    bool resample;                  // the sound goes at COMPRESSED_AUDIO_RATE
};

ContainerArguments arguments_for(VideoContainer container) {
    switch (container) {
    case VideoContainer::mkv: return {"matroska", {"-c:v", "ffv1", "-c:a", "flac"}, false, false};
    case VideoContainer::webm:
        return {"webm", {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-c:a", "libopus"}, true, true};
    case VideoContainer::mov:
        return {"mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, true, true};
    case VideoContainer::mp4: break;
    }
    return {"mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, true, true};
}

std::vector<std::string> ffmpeg_command(const VideoPlan& plan, const std::string& output) {
    const ContainerArguments container = arguments_for(plan.container);
    const std::string fps = std::to_string(plan.fps);
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "gray",
                                     "-video_size", std::to_string(ROW_SAMPLES) + "x" + std::to_string(PACKED_ROWS),
                                     "-framerate", fps, "-i", "pipe:0"};
    if (plan.sound)
        argv.insert(argv.end(), {"-f", "u8", "-ar", std::to_string(SIDE_DATA_SIZE * plan.fps), "-ac", "1",
                                 "-i", "pipe:3", "-map", "0:v", "-map", "1:a"});
    std::string filter = "scale=iw*" + std::to_string(plan.scale) + ":ih*" + std::to_string(plan.scale) +
                         ":flags=neighbor";
    if (container.even_size && (PACKED_ROWS * plan.scale) % 2 != 0)
        filter += ",pad=iw:ih+1";  // one black row more
    argv.insert(argv.end(), {"-vf", filter});
    argv.insert(argv.end(), container.codecs.begin(), container.codecs.end());
    if (plan.sound && container.resample)
        argv.insert(argv.end(), {"-ar", std::to_string(COMPRESSED_AUDIO_RATE)});
    // "file:" keeps a name with a colon from being read as a protocol.
    argv.insert(argv.end(), {"-f", container.format, "file:" + output});
    return argv;
}

bool write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const long long wrote = write_some(fd, bytes, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// The sound: each record's side data, read through a stream of its own.
void feed_sound(int fd, int frame_fd, VideoPlan plan) {
    keep_interrupts_off_this_thread();
    std::FILE* in = stream_on_descriptor(frame_fd, "rb");
    std::array<std::uint8_t, SIDE_DATA_SIZE> side;
    const std::uint64_t records = plan.records.count + (plan.cut_record_bytes != 0 ? 1 : 0);
    for (std::uint64_t i = 0; in != nullptr && i < records; ++i) {
        const std::uint64_t k = i < plan.records.count ? plan.records.record(i) : plan.records.record(i - 1) + 1;
        side.fill(SILENCE);
        std::size_t wanted = SIDE_DATA_SIZE;
        if (i == plan.records.count)  // the cut record: what it has, then silence
            wanted = plan.cut_record_bytes > SIDE_DATA_OFFSET
                         ? std::min<std::size_t>(SIDE_DATA_SIZE, plan.cut_record_bytes - SIDE_DATA_OFFSET)
                         : 0;
        const auto offset = static_cast<long>(k * RECORD_SIZE + SIDE_DATA_OFFSET);
        if (wanted > 0 && (std::fseek(in, offset, SEEK_SET) != 0 || std::fread(side.data(), 1, wanted, in) != wanted))
            break;  // the picture's reader reports a file that changed
        if (!write_all(fd, side.data(), side.size()))
            break;  // ffmpeg has gone; its status says why
    }
    if (in != nullptr)
        std::fclose(in);
    else
        close_file(frame_fd);
    close_file(fd);
}

enum class Feeding {
    fed,          // every picture went to ffmpeg
    ffmpeg_gone,  // ffmpeg stopped taking them: its status and last line say why
    abandoned,    // an interrupt, or a record that could not be read (reported)
};

Feeding feed_pictures(int fd, const VideoPlan& plan, const FrameFileShape& shape) {
    std::array<std::uint8_t, PACKED_ROWS * ROW_SAMPLES> grey;
    FrameRecord record;
    const std::uint64_t records = plan.records.count + (plan.cut_record_bytes != 0 ? 1 : 0);
    for (std::uint64_t i = 0; i < records; ++i) {
        if (interrupt_received() != 0)
            return Feeding::abandoned;
        const bool read = i < plan.records.count ? read_frame_record(plan.records.record(i), record)
                                                 : read_cut_record(shape, record);
        if (!read)
            return Feeding::abandoned;
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
                grey[y * ROW_SAMPLES + x] = static_cast<std::uint8_t>(GREY_STEP * level_at(record, y, x));
        if (!write_all(fd, grey.data(), grey.size()))
            return Feeding::ffmpeg_gone;
    }
    return Feeding::fed;
}

}  // namespace

bool render_video(const VideoPlan& plan, const char* frame_file_name, const char* video_name) {
    FrameFileShape shape;
    shape.records = plan.records.count;
    shape.leftover_bytes = plan.cut_record_bytes;
    // The sound's own reader of the frame file, the same file as the records'.
    const int sound_source = plan.sound ? open_for_reading(frame_file_name) : -1;
    if (plan.sound && (sound_source < 0 || !same_file(identify_descriptor(sound_source), frame_records_identity()))) {
        report_failure(frame_file_name, "cannot open", sound_source < 0 ? errno : ENOENT);
        if (sound_source >= 0)
            close_file(sound_source);
        return false;
    }
    OutputFile out;
    if (!create_output_for_program(video_name, out)) {
        if (sound_source >= 0)
            close_file(sound_source);
        return false;
    }
    ChildPipes pipes;
    pipes.to_stdin = pipes.from_stderr = true;
    pipes.to_fd3 = plan.sound;
    ChildProcess ffmpeg;
    const ChildStart started = start_child(ffmpeg_command(plan, writing_name(out)), pipes, ffmpeg);
    if (started != ChildStart::started) {
        if (started == ChildStart::not_found)
            report_failure(video_name, "ffmpeg not found; install it (Debian: apt-get install ffmpeg)");
        else
            report_failure(video_name, "cannot start ffmpeg", errno);
        if (sound_source >= 0)
            close_file(sound_source);
        finish_output_of_program(out, false);
        return false;
    }
    std::string said;
    std::thread errors = start_output_collector(ffmpeg.stderr_fd, &said, KEPT_ERROR_BYTES);
    ffmpeg.stderr_fd = -1;  // the errors' thread's, which reads it to the end
    std::thread sound;
    if (plan.sound) {
        sound = std::thread(feed_sound, ffmpeg.fd3, sound_source, plan);
        ffmpeg.fd3 = -1;  // the sound's thread's
    }
    const Feeding feeding = feed_pictures(ffmpeg.stdin_fd, plan, shape);
    close_child_pipe(ffmpeg.stdin_fd);
    int status = 0;
    if (feeding == Feeding::abandoned)
        stop_child(ffmpeg);  // quietly: the interrupt or the reader says why
    else
        status = wait_child(ffmpeg);
    if (sound.joinable())
        sound.join();
    errors.join();
    const bool complete = feeding == Feeding::fed && status == 0;
    if (feeding != Feeding::abandoned && !complete) {
        const std::string line = last_line(said);
        report_failure(video_name, ("ffmpeg: " + (line.empty() ? "failed with status " + std::to_string(status)
                                                               : line)).c_str());
    }
    return finish_output_of_program(out, complete);
}
