// Reading each frame's source bitmap, PREFIX + frame number + ".bmp", into
// the bitmap buffer through the one bitmap stream of the run.
#pragma once

#include "frame_format.h"

// The buffer holds the last bitmap that was read in full (zero before any).
const BitmapBuffer& bitmap_buffer();

// Opens PREFIX<frame_number_text>.bmp and reads its first BITMAP_SIZE bytes;
// the file stays open until close_source_bitmap().  Returns true when the
// buffer holds this frame's whole bitmap.  A failure is reported, and then
// the buffer's content is not to be packed: it may mix two frames.
bool read_source_bitmap(const char* prefix, const char* frame_number_text);

void close_source_bitmap();
