// What a video holds, as ffprobe tells: a picture, sound, how long it
// lasts, its frames' times; and what follows from that alone.
#pragma once

#include <string>
#include <vector>

struct VideoContents {
    bool has_picture = false;
    bool has_sound = false;
    double duration_seconds = 0;  // 0 when unknown
    // How long the picture lasts as the container states it (its stream's
    // own duration, or Matroska's tag of it), from its first frame; 0 when
    // it states none.  A picture that ends well before is cut.
    double stated_picture_seconds = 0;
    bool whole_picture_rate = false;  // frames at a whole number a second, which segments can meet exactly
    long picture_rate = 0;            // that number
    long rate_num = 0, rate_den = 0;  // the picture's frame rate as the container states it; 0 when unknown
    double picture_start = 0;         // the first frame's time on the video's own clock
    double file_start = 0;            // where the file's clock starts (its earliest stream)
    bool still_picture = false;       // one picture (PNG, JPEG...), not a video
    std::string format_name;          // the demuxer's, as ffprobe names it ("mov,mp4,m4a,3gp,3g2,mj2")
    // The picture's size and sample format, for the memory a decoder of it
    // takes (0 and "" when unknown), and the denominator of its time base
    // (the tick of its frame times), 0 when unknown.
    int picture_width = 0, picture_height = 0;
    std::string pixel_format;
    long time_base_den = 0;
    // The time of every frame of the picture, in order, when probe_picture_times found them.
    std::vector<double> picture_times;
    std::vector<double> key_frame_times;  // those where decoding can start, in order
};

// Whether the container's demuxer seeks by an index to the key frame
// before a time.  Others (MPEG-TS and program streams, raw streams) seek
// by bytes and may land past that key frame, so that the frames up to the
// next one cannot be decoded: their part is decoded from the start.
bool seeks_by_index(const VideoContents& contents);

