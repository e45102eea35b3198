// Reducing a frame's shown samples to the four display greys 0, 85, 170
// and 255, which every threshold set maps back to one level each, so that
// the dither, not the column pattern of the thresholds, decides each
// sample's level.  Done here rather than in ffmpeg: its paletteuse filter
// halves the speed of the whole run (measured), and the search dither needs
// the frame before.
#pragma once

#include <array>

#include "diffusion.h"
#include "error_search.h"
#include "video_options.h"

class DisplayDither {
public:
    // The search runs on `search_threads` threads (the levels are the same
    // on any number).
    explicit DisplayDither(Dither method, unsigned search_threads = 1)
        : method_(method), search_(method == Dither::search ? search_threads : 1) {}
    // Dithers one frame, the frames in order; a scene cut lets a dither that
    // follows the frame before start afresh.  In every mode but none a
    // sample of 0 or 255 stays as it is, so black and white stay clean.
    // Diffusion re-dithers only the rectangle of samples that changed since
    // the frame before and keeps the greys it gave outside it.
    void dither(ScreenSamples& samples, bool scene_cut);
    // How many of its threads the search uses from now on.
    void use_search_threads(unsigned threads) { search_.use_threads(threads); }

private:
    void diffuse(ScreenSamples& samples);

    Dither method_;
    ErrorSearchDither search_;
    ScreenSamples last_source_{}, last_greys_{};
    bool have_last_ = false;
};
