// The decoders' memory model: what one ffmpeg holds to decode a picture,
// fitted to measurements, for the plan to keep the segments within.
#include "decoder_memory.h"

#include <algorithm>
#include <string>

namespace {

// ffmpeg's own choice of decoding threads: one a core and one more, up to 16.
constexpr unsigned FFMPEG_MOST_AUTOMATIC_THREADS = 16;

// The memory model, fitted to ffmpeg 5.1 decoding H.264 (peak resident
// sizes, shared libraries counted in each process, at 1080p and 4K with 1
// to 16 threads): the program and its libraries, then frames of the
// picture's size that a decoder holds (references, the filters' frames)
// and that each thread holds in flight: 3 with a few threads, a little
// over 2 with ffmpeg's sixteen, and a little of its own a thread besides.
// Upper estimates for the segments' ffmpegs, a lower one for ffmpeg alone,
// so that the ratio holds (alone, measured: 97, 110, 135 and 185 MB at
// 1080p with 3, 5, 9 and 16 threads, 215, 261, 342 and 521 MB at 4K;
// the model: 94, 107, 134, 182 and 187, 238, 340, 518).
constexpr std::uint64_t DECODER_PROGRAM_BYTES = 61ull << 20;
constexpr double FRAMES_HELD_BY_A_DECODER = 4;
constexpr double FRAMES_IN_FLIGHT_A_THREAD = 3;
constexpr double FRAMES_IN_FLIGHT_A_LONE_THREAD = 2;
constexpr double LONE_THREAD_BYTES = 0.55 * (1 << 20);

// A picture whose size ffprobe does not tell is taken as 1080p.
constexpr double UNKNOWN_PICTURE_WIDTH = 1920, UNKNOWN_PICTURE_HEIGHT = 1080;

// Bytes of one decoded frame: its samples times their size, by the name of
// its format (4:2:0 8-bit unless the name says otherwise).
double frame_bytes_of(const VideoContents& contents) {
    const PictureSize size = picture_size(contents);
    const double samples = size.width * size.height;
    const std::string& format = contents.pixel_format;
    auto has = [&format](const char* part) { return format.find(part) != std::string::npos; };
    double per_sample = 1.5;
    if (has("444") || has("rgb") || has("bgr") || has("gbr"))
        per_sample = has("a") && !has("gbrp") ? 4 : 3;
    else if (has("422"))
        per_sample = 2;
    else if (has("gray"))
        per_sample = 1;
    if (has("le") || has("be"))  // more than 8 bits a sample
        per_sample *= 2;
    return samples * per_sample;
}

std::uint64_t memory_of(const VideoContents& contents, unsigned threads, double frames_a_thread) {
    return DECODER_PROGRAM_BYTES + static_cast<std::uint64_t>(frame_bytes_of(contents) *
                                                              (FRAMES_HELD_BY_A_DECODER + frames_a_thread * threads));
}

}  // namespace

PictureSize picture_size(const VideoContents& contents) {
    if (contents.picture_width > 0 && contents.picture_height > 0)
        return {static_cast<double>(contents.picture_width), static_cast<double>(contents.picture_height)};
    return {UNKNOWN_PICTURE_WIDTH, UNKNOWN_PICTURE_HEIGHT};
}

std::uint64_t segment_decoder_memory(const VideoContents& contents, unsigned threads) {
    return memory_of(contents, threads, FRAMES_IN_FLIGHT_A_THREAD);
}

std::uint64_t lone_decoder_memory(const VideoContents& contents, unsigned cores) {
    const unsigned threads = std::min(cores + 1, FFMPEG_MOST_AUTOMATIC_THREADS);
    return memory_of(contents, threads, FRAMES_IN_FLIGHT_A_LONE_THREAD) +
           static_cast<std::uint64_t>(LONE_THREAD_BYTES * threads);
}
