// Reading each frame's source bitmap, PREFIX + frame number + ".bmp", into
// the bitmap buffer, one file open at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame_format.h"
#include "picture/frame_read.h"
#include "platform/file_identity.h"

// Opens PREFIX<frame_number>.bmp and reads its first BITMAP_SIZE bytes into
// `bitmap`; the file stays open until close_source_bitmap().  whole when
// the buffer holds this frame's whole bitmap.  A failure is reported, and
// then the buffer is not to be packed: a short read writes the front of it
// too, so it may mix two frames.
FrameRead read_source_bitmap(const char* prefix, std::int32_t frame_number, BitmapBuffer& bitmap);

void close_source_bitmap();

// "is also the bitmap of frame K" when `frame` (named `frame_name`) is the
// bitmap of a frame in 0..last_frame, as far as can be told before any
// bitmap is read: every spelling of a bitmap's own name and, for a file
// with more than one name, a hard link among the bitmaps.  A link that only
// shows when a bitmap is opened is caught then, by read_source_bitmap.
std::optional<std::string> bitmap_refusal(const FileIdentity& frame, const char* frame_name,
                                          const char* prefix, std::int32_t last_frame);
