// Reducing a frame's samples to the four display greys 0, 85, 170 and 255,
// which every threshold set maps back to one level each, so that the
// dither, not the column pattern of the thresholds, decides each sample's
// level.  Done here rather than in ffmpeg: its paletteuse filter halves the
// speed of the whole road (measured), for work that takes microseconds.
#pragma once

#include "frame_format.h"
#include "video_options.h"

// Dithers the 39 used rows of `bitmap` in place.  Diffusion re-dithers only
// the rectangle of samples that changed since the previous call, and keeps
// the greys it gave outside it, so that a still part of the picture does not
// shimmer.
void dither_to_display_greys(BitmapBuffer& bitmap, Dither method);
