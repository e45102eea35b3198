// frameview --animate: the frames of a frame file as a GIF that plays at
// the device's frame rate and loops forever.  Each GIF frame after the
// first stores only the rectangle that changed since the frame before it.
#pragma once

#include <cmath>
#include <cstdint>

#include "frame_records.h"

constexpr std::uint32_t CENTISECONDS = 100;  // GIF delays are in hundredths of a second
constexpr std::uint32_t MAX_ANIMATION_FPS = CENTISECONDS;  // one GIF delay unit per frame
// The slowest rate whose delays fit a GIF's 16 bits (100/65535 a second),
// rounded up to a number a user can type: a delay of 62500 hundredths.
constexpr double MIN_ANIMATION_FPS = 0.0016;

// When frame `index` (0 for the first one shown) ends, in hundredths of a
// second from the start: frames of a rate that does not divide 100 get
// delays that differ by one, so that the total time stays exact.
inline std::uint64_t frame_end_time(std::uint64_t index, double fps) {
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(CENTISECONDS * (index + 1)) / fps + 0.5));
}
// The longest delay a GIF frame can have, in hundredths of a second.
constexpr std::uint64_t MAX_GIF_DELAY = 65535;

struct AnimationPlan {
    RecordSelection records;  // at least one
    std::uint32_t scale = 1;
    double fps = CENTISECONDS;  // above 0, up to CENTISECONDS
};

// Reads the frames and writes the GIF to `gif_name`.  Failures are reported.
bool render_animation(FrameRecords& frames, const AnimationPlan& plan, const char* gif_name);
