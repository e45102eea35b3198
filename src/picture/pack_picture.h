// The sample packer: quantizes rows of the bitmap buffer to 2-bit levels
// by comparison with threshold rows and packs four levels per byte into the
// picture block.
#pragma once

#include "frame_format.h"

// Overwrites picture bytes 0 to PICTURE_USED_SIZE - 1; the rest of the block
// is never touched.  With the widest vector code this CPU runs.
void pack_picture(const BitmapBuffer& bitmap, PictureBlock& picture);

// Which vector code packs: the widest this CPU runs, or the one every CPU
// the build is for runs; the bytes are the same.
enum class PackingCode { widest, baseline };
void pack_picture_with(PackingCode code, const BitmapBuffer& bitmap, PictureBlock& picture);

// The same result from the eight level tables, one lookup per sample: slower,
// and there to check pack_picture against.
void pack_picture_by_sample(const BitmapBuffer& bitmap, PictureBlock& picture);
