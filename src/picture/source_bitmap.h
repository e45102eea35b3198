// Reading each frame's source bitmap, PREFIX + frame number + ".bmp", into
// the bitmap buffer through the one bitmap stream of the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_format.h"
#include "platform.h"

// Opens PREFIX<frame_number>.bmp and reads its first BITMAP_SIZE bytes into
// `bitmap`; the file stays open until close_source_bitmap().  Returns true
// when the buffer holds this frame's whole bitmap.  A failure is reported,
// and then the buffer is not to be packed: a short read writes the front of
// it too, so it may mix two frames.
bool read_source_bitmap(const char* prefix, std::int32_t frame_number, BitmapBuffer& bitmap);

void close_source_bitmap();

// The frame in 0..last_frame whose bitmap is `file` (named `file_name`), as
// far as can be told before any bitmap is read, or -1.  Catches every
// spelling of a bitmap's own name and, for a file with more than one name,
// a hard link among the bitmaps.
std::int64_t find_bitmap_that_is(const FileIdentity& file, const char* file_name,
                                 const char* prefix, std::int32_t last_frame);

// From now on a bitmap that turns out to be `file` is refused as unreadable:
// its bytes are the frame file's, not a picture.  note_refused_file_bytes
// is told what the file's first BITMAP_SIZE bytes are as they are written;
// only a bitmap that reads the same is looked at more closely.
void refuse_bitmaps_that_are(const FileIdentity& file);
void note_refused_file_bytes(std::size_t offset, const std::uint8_t* bytes, std::size_t size);
