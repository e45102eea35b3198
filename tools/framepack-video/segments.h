// The picture of a long video decoded in time segments by ffmpeg processes
// that run at once, their frames handed to the frame loop in order, whole
// and in memory, as one ffmpeg's would be.  ffmpeg's filters run on one
// core a process; segments put the others to work.  Where the segments
// start, and why their frames are those of one process byte for byte, is
// the plan's (segment_plan.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg_child.h"
#include "picture/frame_stream_reader.h"
#include "segment_plan.h"

// The segments of a run and the thread that starts and waits for their
// processes.  Its locking is its own.
class JoinedSegments {
public:
    JoinedSegments();
    ~JoinedSegments();  // end()
    JoinedSegments(const JoinedSegments&) = delete;
    JoinedSegments& operator=(const JoinedSegments&) = delete;

    // Starts the segments and the thread that runs them; each segment's
    // ffmpeg command is `command_of` its part.
    using CommandOf = std::function<std::vector<std::string>(const DecoderPart&)>;
    void start(const SegmentPlan& plan, CommandOf command_of);

    // What the frame loop is given for its next frame.
    enum class FrameOutcome {
        frame,        // `picture` holds it
        ended,        // the last segment ended, or one failed (failure() says why)
        cut,          // a segment that succeeded ended inside a frame; `problem` says how
        interrupted,  // a signal came while the frame loop waited
    };
    // The next frame in order, waiting for it.
    FrameOutcome next_frame(StreamPicture& picture, StreamProblem& problem);
    // Whether the frame after it is there already, with a core to spare
    // for the search: fewer decoders running than the plan runs at once
    // (the last ones, or those held back while the frame loop is behind).
    bool next_waiting_with_cores_to_spare() const;

    // Stops the segments still running, once the frame loop is done, and
    // waits for the thread that runs them.
    void end();

    // After end(): a segment's ffmpeg's last error line, when one failed,
    // and why one did not start.
    const std::string& failure() const;
    const std::optional<FfmpegStartFailure>& start_failure() const;
    // After end(): the error lines of the decoders that went on through
    // their decoding errors, as one process's would be (a later segment
    // stops at its first).
    std::string decoding_errors() const;

    struct SegmentQueue;

private:
    std::unique_ptr<SegmentQueue> shared_;
    std::thread runner_;
};
