// frameview --video: the records as a video with their side data as its
// sound, written by ffmpeg, which is fed the pictures through one pipe and
// the sound through another.  Record k starts at k/fps seconds, in the
// picture and in the sound alike.
#pragma once

#include <cstdint>

#include "frame_records.h"
#include "view_options.h"

struct VideoPlan {
    RecordSelection records;  // at least one
    // Bytes of a last record whose side data is cut short (its picture
    // whole), played after the records with what it has, then silence; 0
    // for none.
    std::uint64_t cut_record_bytes = 0;
    std::uint32_t scale = 1;
    double fps = 1;
    bool sound = true;
    VideoContainer container = VideoContainer::mp4;
};

// Writes the video to `video_name`, through a temporary file renamed into
// place when ffmpeg has finished it.  Failures are reported: ffmpeg's own
// as its last error line.
bool render_video(FrameRecords& frames, const VideoPlan& plan, const char* video_name);
