// Frames that come back to back on standard input instead of as numbered
// bitmaps: binary PGM frames, each with its own header, or raw frames of
// samples alone.  A frame's samples land where a bitmap's would, so both
// give the same record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_format.h"

enum class StreamFormat { pgm, raw };

constexpr std::size_t STREAM_FRAME_SAMPLES = BITMAP_ROWS * ROW_SAMPLES;  // a raw frame
constexpr int PGM_MAXVAL = 255;

// "pgm" or "raw".
bool parse_stream_format(const char* text, StreamFormat& format);

// Takes the frames from standard input, switched to binary.  `last_frame`
// is the last one wanted; when `last_frame_given`, a stream that ends
// before it is a failure.
void start_frame_stream(StreamFormat format, std::int32_t last_frame, bool last_frame_given);

// Waits for frame k to begin.  False at the end of the stream, which is
// reported when frames were still due, and on a read failure, reported.
bool stream_frame_begins(std::int32_t frame_number);

// Reads the rest of frame k into the samples of the bitmap buffer (the
// header bytes are left as they are).  False, reported, when the frame is
// cut short, its header is not that of a frame framepack takes, or the
// stream cannot be read: the run ends there, without a record for it.
bool read_stream_frame(std::int32_t frame_number, BitmapBuffer& bitmap);
