// Where a run's frames come from: numbered bitmaps or a stream on standard
// input.  main picks one once; the frame loop then asks the same three
// things of either, and both fill the same bitmap buffer.
#pragma once

#include <cstdint>

#include "frame_format.h"
#include "picture/frame_stream.h"

enum class FrameRead {
    whole,     // the buffer holds this frame's samples
    unusable,  // reported; the frame repeats the previous picture, the run goes on
    cut,       // reported; no record for this frame, and the run ends
};

void use_bitmap_frames(const char* prefix);
void use_stream_frames(StreamFormat format, std::int32_t last_frame, bool last_frame_given);

// Whether frame k is there to be read: always for bitmaps (a missing one is
// a frame that reads as unusable); for a stream, whether it has not ended.
bool frame_arrives(std::int32_t frame_number);
FrameRead read_frame(std::int32_t frame_number, BitmapBuffer& bitmap);
// Done with the frame's input: a bitmap is closed.
void finish_frame();
