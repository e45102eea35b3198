// Frames that come back to back on standard input instead of as numbered
// bitmaps: binary PGM frames, each with its own header, or raw frames of
// samples alone.  A frame's samples land where a bitmap's would, so both
// give the same record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_format.h"
#include "picture/frame_read.h"
#include "platform/file_identity.h"

enum class StreamFormat { pgm, raw };

constexpr std::size_t STREAM_FRAME_SAMPLES = BITMAP_ROWS * ROW_SAMPLES;  // a raw frame
constexpr int PGM_MAXVAL = 255;

// "pgm" or "raw".
bool parse_stream_format(const char* text, StreamFormat& format);

// Takes the frames from standard input, switched to binary.  `last_frame`
// is the last one wanted, if given; a stream that ends before it is then a
// failure.
void start_frame_stream(StreamFormat format, std::optional<std::int32_t> last_frame);
// The same from descriptor `fd`, a pipe from another program, named `name`
// in messages.
void start_frame_stream_from(int fd, const char* name, StreamFormat format, std::optional<std::int32_t> last_frame);

// Waits for frame k to begin.  False at the end of the stream, which is
// reported when frames were still due; on a read failure, reported; and
// when a signal came while it waited.
bool stream_frame_begins(std::int32_t frame_number);

// Reads the rest of frame k into the samples of the bitmap buffer (the
// header bytes are left as they are).  cut, reported, when the frame is cut
// short, its header is not that of a frame framepack takes, or the stream
// cannot be read; interrupted when a signal came while it waited.  Either
// way the run ends there, without a record for it.
FrameRead read_stream_frame(std::int32_t frame_number, BitmapBuffer& bitmap);

// A binary PGM frame of any size, for a program that shapes the picture to
// the device's itself (framepack-video: a pad, a band that moves).
struct StreamPicture {
    std::size_t width = 0, height = 0;
    std::vector<std::uint8_t> samples;  // row by row
};
constexpr std::size_t MAX_STREAM_PICTURE_SIDE = 4096;
// As read_stream_frame, for a PGM stream whose frames may have any size up
// to MAX_STREAM_PICTURE_SIDE each way.
FrameRead read_stream_picture(std::int32_t frame_number, StreamPicture& picture);

// "is standard input, where the frames come from" when `frame` is it.
std::optional<std::string> stream_refusal(const FileIdentity& frame);
