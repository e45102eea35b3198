// One conversion run, for every program that makes a frame file: frames 0
// to the last (or to the end of a stream), each read from the frame source,
// packed, given its side data and appended as a record by the writer;
// stopped by the end of the input, a record that cannot be made, or an
// interrupt.  What differs between the programs comes in through the
// source and the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "frame_file.h"
#include "frame_format.h"
#include "picture/frame_source.h"
#include "side_data.h"

struct ConversionHooks {
    std::function<void(std::int32_t frame)> frame_starts;       // the progress text
    std::function<void(std::int64_t records)> record_made;      // after each record
    // Each failure of the source, the side data or the writer, as it comes,
    // for the program to say: a bitmap that cannot be used, side data that
    // ran out, the write that stopped the run.
    std::function<void(const Failure& failure)> failed;
};

enum class ConversionEnd {
    last_reached, // every frame asked for
    input_ended,  // a stream ended (no last frame was asked for)
    input_failed, // a stream could not be read, or ended before the last frame (given to `failed`)
    picture_cut,  // a stream ended inside a frame (given to `failed`)
    stopped,      // a record could not be made (given to `failed`)
    interrupted,  // SIGINT, SIGTERM or SIGHUP
};

struct ConversionResult {
    ConversionEnd end = ConversionEnd::last_reached;
    std::int64_t records = 0;
};

// Runs frames 0 to `last_frame` (or to the source's end) of `source`, with
// the slices of `side`, into `writer` (a frame file open for writing).  A
// bitmap that cannot be used is given to hooks.failed and its record
// repeats the picture before it, as framepack has always done.  The buffers live for the whole run: bytes a
// frame does not fill keep what an earlier frame left there.
ConversionResult run_conversion(FrameSource& source, SideDataSource& side, RecordWriter& writer,
                                std::optional<std::int32_t> last_frame, const ConversionHooks& hooks = {});

