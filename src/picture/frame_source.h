// Where a run's frames come from: numbered bitmaps or a stream on standard
// input.  main picks one once; the frame loop then asks the same things of
// either, and both fill the same bitmap buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frame_format.h"
#include "picture/frame_read.h"
#include "picture/frame_stream.h"
#include "platform/file_identity.h"

void use_bitmap_frames(const char* prefix, std::int32_t last_frame);
void use_stream_frames(StreamFormat format, std::optional<std::int32_t> last_frame);

// PGM frames of any size from a pipe, each made into the device's bitmap by
// `shape` (which sees every frame in order).
using PictureShaper = std::function<void(const StreamPicture& picture, BitmapBuffer& bitmap)>;
void use_shaped_frames(int fd, const char* name, std::optional<std::int32_t> last_frame, PictureShaper shape);

// Whether frame k is there to be read: always for bitmaps (a missing one is
// a frame that reads as unusable); for a stream, whether it has not ended.
// False too when a signal came while the run waited for it.
bool frame_arrives(std::int32_t frame_number);
FrameRead read_frame(std::int32_t frame_number, BitmapBuffer& bitmap);
// Done with the frame's input: a bitmap is closed.
void finish_frame();

// Why `frame` (named `frame_name`) may not be the frame file because the
// frames come from it, or nothing.
std::optional<std::string> frame_source_refusal(const FileIdentity& frame, const char* frame_name);
