// From ffmpeg's scaled picture to the device's: placed on the 304x39
// screen (centred, with black around it, when smaller; a band of it when
// larger, fixed or following the action), its levels, gamma and sharpness
// set, then dithered to the four display greys.  Everything here follows
// the frames in order on one thread, so segments and one ffmpeg give the
// same records.
#pragma once

#include <vector>

#include "dither.h"
#include "picture/frame_stream_reader.h"
#include "video_options.h"

// Whether a frame starts a new scene: too unlike the frame before `last`
// (or no frame before).  What follows the frames (the search dither, the
// levels, the band) starts afresh there.
bool is_scene_cut(const StreamPicture& picture, const StreamPicture& last);

// The band of a picture longer than the screen along one axis that the
// screen shows under --at auto: where the picture moves most of late, the
// band following it smoothly at a bounded speed and holding still while
// the action stays inside it.
class ActionBand {
public:
    // The first of `shown` positions kept out of the picture's `length`
    // along the axis, given how much changed at each position this frame
    // (`motion`) and how much detail each holds (`detail`, for a new scene).
    std::size_t place(const std::vector<double>& motion, const std::vector<double>& detail, std::size_t shown,
                      bool scene_cut);

private:
    std::vector<double> interest_;
    double position_ = 0, speed_ = 0;
};

// The darkest and brightest parts of each scene, followed smoothly, for
// --levels auto.
class SceneLevels {
public:
    void follow(const StreamPicture& picture, bool scene_cut, double& low, double& high);

private:
    double low_ = 0, high_ = 255;
};

// How many threads the search dither uses under --jobs N (0: not given):
// N, up to the most the search uses; the machine's cores when not given.
// The levels are the same on any number.
unsigned search_threads_for(unsigned jobs);

class PictureShaping {
public:
    explicit PictureShaping(const VideoOptions& options)
        : options_(options), search_threads_(search_threads_for(options.jobs)),
          dither_(options.dither, search_threads_) {}
    void shape(const StreamPicture& picture, BitmapBuffer& bitmap);
    // Whether decoded frames wait for the frame loop: the search then
    // spreads over its threads; otherwise the decoders set the pace, and
    // it keeps to one and leaves them the cores.  (The levels are the same.)
    void frames_waiting(bool waiting) { dither_.use_search_threads(waiting ? search_threads_ : 1); }

private:
    const VideoOptions& options_;
    const unsigned search_threads_;
    ActionBand band_;
    SceneLevels levels_;
    DisplayDither dither_;
    StreamPicture last_picture_;  // none yet: 0x0
};

// The tone curve of --levels and --gamma: grey in, grey out.
std::array<std::uint8_t, 256> tone_curve(double low, double high, double gamma);
// --sharpen: the unsharp mask of `amount` over the rectangle of `screen`
// that holds the picture, each sample kept within the greys of its 3x3
// neighbourhood before sharpening, so that an edge is steeper but has no
// halo beside it.
void sharpen(ScreenSamples& screen, std::size_t left, std::size_t top, std::size_t width, std::size_t height,
             double amount);
