// The video's sound as side data: ffmpeg's 16-bit mono samples at 481 x
// fps a second, made 8-bit here.  Triangular dither keeps quiet sound from
// turning into a few steps, but where the source is digitally silent it
// would only add hiss: a sample whose neighbours for a few milliseconds
// either way are all zero is 128 exactly, and the dither fades in with the
// sound around it.  The dither is a function of each sample's number on
// the run's own count, so a part of a video dithers as the whole run does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/input_file.h"
#include "side_data.h"

// How far either way a sample's neighbours must be silent for it to be:
// about 5 ms at 12,025 samples a second.
constexpr std::size_t SILENCE_REACH = 64;

class DitheredSound : public SideDataSource {
public:
    // Reads the samples from `fd` (the sound ffmpeg's output, its owner's
    // to close); `first_sample` is the part's first sample on the count of
    // a run from the video's start, which keys the dither.
    DitheredSound(int fd, std::int64_t first_sample);

    Result<bool> read(std::int32_t frame_number, SideBlock& block) override;

    // The frame in which the samples ended, if they have (the sound ffmpeg
    // pads its sound for as long as it is read, unless it failed).
    std::optional<std::int32_t> ended_in() const { return ended_in_; }

private:
    // Samples up to (not including) `end`, on the run's own count, are in
    // the window, or the input has ended.  False on an interrupt.
    bool fill_to(std::int64_t end);

    std::unique_ptr<InputFile> input_;
    std::int64_t first_sample_;
    // Samples from `window_start_` on; those beyond the input's end are 0.
    std::vector<std::int16_t> window_;
    std::int64_t window_start_ = 0;
    std::int64_t received_ = 0;  // samples read from the input
    bool input_ended_ = false;
    std::optional<std::int32_t> ended_in_;
    // Kept from frame to frame, not made anew for each.
    std::vector<std::uint8_t> bytes_;
    std::vector<std::int32_t> nonzero_;
};

// One sample, 16-bit signed, as 8-bit unsigned with triangular dither
// keyed by `number` (the same number always gives the same dither).
std::uint8_t dithered_sample(std::int16_t sample, std::int64_t number);
