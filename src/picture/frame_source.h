// Where a run's frames come from: numbered bitmaps, a stream on standard
// input, or frames a program shapes itself (framepack-video's decoders).
// The frame loop asks the same things of each, and each fills the same
// bitmap buffer.
#pragma once

#include <cstdint>
#include <optional>

#include "frame_format.h"
#include "frame_file.h"
#include "picture/frame_read.h"
#include "platform/failure.h"
#include "run_input.h"

// Whether a frame is there to be read.
enum class FrameArrival {
    arrives,
    ended,   // the stream ended, or a signal came while the run waited for it
    failed,  // the stream cannot be read, or ended before the last frame (the failure says why)
};

class FrameSource : public RunInput {
public:
    // Whether frame k is there to be read: always for bitmaps (a missing
    // one is a frame that reads as unusable); for a stream, whether it has
    // not ended.
    virtual Result<FrameArrival> frame_arrives(std::int32_t frame_number) = 0;
    // Reads frame k into `bitmap`, which holds what the frame before left
    // there.  A source that opens files tells `frame_file` from them.  An
    // unusable or cut frame comes with why.
    virtual Result<FrameRead> read_frame(std::int32_t frame_number, BitmapBuffer& bitmap,
                                         const FrameFileStart& frame_file) = 0;
    // Done with the frame's input: a bitmap is closed (a failure to close
    // it is given back; the run goes on).
    virtual std::optional<Failure> finish_frame() { return std::nullopt; }
};
