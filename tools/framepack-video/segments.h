// The picture of a long video decoded in time segments by ffmpeg processes
// that run at once, their frames joined in order into one pipe, so that the
// frame loop reads them as it reads one ffmpeg.  ffmpeg's filters run on one
// core a process; segments put the others to work.  Where the segments
// start, and why their frames are those of one process byte for byte, is
// the plan's (segment_plan.h).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "segment_plan.h"

// The segments of a run and the thread that joins their frames.  Its
// locking is its own: the joiner, the segments' readers and the frame
// loop's thread share a state kept in segments.cpp.
class JoinedSegments {
public:
    JoinedSegments();
    ~JoinedSegments();  // end()
    JoinedSegments(const JoinedSegments&) = delete;
    JoinedSegments& operator=(const JoinedSegments&) = delete;

    // Starts the segments and the thread that joins them.  False, with
    // nothing started, when no pipe can be made.
    bool start(const SegmentPlan& plan);
    // Stops the segments still running, once the frame loop is done, and
    // waits for the joiner: its read end is closed first, so a joiner
    // handing frames on sees the frame loop gone.
    void end();

    int read_fd() const { return read_fd_; }  // the frames, in order, for the frame loop
    // After end(): a segment's ffmpeg's last error line, when one failed,
    // and whether ffmpeg was not found.
    const std::string& failure() const;
    bool ffmpeg_missing() const;

    struct Shared;

private:
    std::unique_ptr<Shared> shared_;
    std::thread joiner_;
    int read_fd_ = -1;
};
