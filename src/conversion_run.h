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
};

enum class ConversionEnd {
    last_reached, // every frame asked for
    input_ended,  // a stream ended (no last frame was asked for)
    input_failed, // a stream could not be read, or ended before the last frame (reported)
    picture_cut,  // a stream ended inside a frame (reported)
    stopped,      // a record could not be made (reported)
    interrupted,  // SIGINT, SIGTERM or SIGHUP
};

struct ConversionResult {
    ConversionEnd end = ConversionEnd::last_reached;
    std::int64_t records = 0;
};

// Runs frames 0 to `last_frame` (or to the source's end) of `source`, with
// the slices of `side`, into `writer` (a frame file open for writing).  A bitmap that cannot
// be used is reported and its record repeats the picture before it, as
// framepack has always done.  The buffers live for the whole run: bytes a
// frame does not fill keep what an earlier frame left there.
ConversionResult run_conversion(FrameSource& source, SideDataSource& side, RecordWriter& writer,
                                std::optional<std::int32_t> last_frame, const ConversionHooks& hooks = {});

// After the writer is closed: says what the interrupted run left and ends
// the program by the signal, as it would have without a handler.
[[noreturn]] void end_interrupted_run(const FrameFileWriter& writer, std::optional<std::int32_t> last_frame);
