// What a run found out about its video, beside what the user asked for
// (VideoOptions, read once and never changed): the name ffmpeg reads, what
// kind of input it is; and each decoder's share of the video.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class VideoKind {
    file,    // a video (or a picture ffmpeg reads as one)
    series,  // a printf-numbered series of pictures ("shot%04d.png"), each a frame at --fps
    still,   // one still picture, as the probe finds: looped for --duration, or one frame
};

struct VideoPlan {
    // The name ffmpeg and ffprobe read the video by: VIDEO itself, the file
    // behind /dev/stdin, or the copy of a piped video (see video_copy.h).
    std::string input;
    VideoKind kind = VideoKind::file;
    long series_start = 0;  // a series' lowest number that is there
    // VIDEO is a file whose name holds a '%' that ffmpeg's image demuxer
    // would read as a pattern: it is told to take the name as it is.
    bool literal_name = false;
};

// What one ffmpeg decodes: where it seeks, how far, how many frames it
// gives, where its frame grid starts on the video's own clock, and the
// rest that differs between a whole run, its segments and its sound.
struct DecoderPart {
    std::string seek;                      // ffmpeg's -ss; empty: from the start
    std::string bound;                     // ffmpeg's -t; empty: to the end
    std::optional<std::int32_t> last_frame;  // the last frame it gives, from 0; none: to the end
    std::string grid_start;                // empty: ffmpeg's own timestamps, from 0
    std::int64_t drop_frames = 0;          // the grid's first frames, before the part
    unsigned threads = 0;                  // decoding threads; 0: ffmpeg's own choice
    // A decoding error ends it (ffmpeg's -xerror), where the frames it
    // would give in its place might not be one process's.
    bool stop_on_error = false;
    std::string loudness_filters;          // the sound brought to its loudness (empty: none)
};
