// One conversion run, for every program that makes a frame file: frames 0
// to the last (or to the end of a stream), each read from the frame source,
// packed, given its side data and appended as a record; stopped by the end
// of the input, a record that cannot be made, or an interrupt.  What
// differs between the programs comes in through hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "frame_format.h"

struct ConversionHooks {
    std::function<void(std::int32_t frame)> frame_starts;       // the progress text
    std::function<void(std::int64_t records)> record_made;      // after each record
};

enum class ConversionEnd {
    last_reached, // every frame asked for
    input_ended,  // a stream ended (before the last frame, when one was asked for)
    picture_cut,  // a stream ended inside a frame (reported)
    stopped,      // a record could not be made (reported)
    interrupted,  // SIGINT, SIGTERM or SIGHUP
};

struct ConversionResult {
    ConversionEnd end = ConversionEnd::last_reached;
    std::int64_t records = 0;
};

// Runs the frames of the frame source chosen before (frame_source.h) into
// the open frame file.  A bitmap that cannot be used is reported and its
// record repeats the picture before it, as framepack has always done.
ConversionResult run_conversion(std::optional<std::int32_t> last_frame, const ConversionHooks& hooks = {});

// After close_frame_file: says what the interrupted run left and ends the
// program by the signal, as it would have without a handler.
[[noreturn]] void end_interrupted_run(std::optional<std::int32_t> last_frame);
