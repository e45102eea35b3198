// The picture of a long video decoded in time segments by ffmpeg processes
// that run at once, their frames joined in order into one pipe, so that the
// frame loop reads them as it reads one ffmpeg.  ffmpeg's filters run on one
// core a process; segments put the others to work.  Where the segments
// start, and why their frames are those of one process byte for byte, is
// the plan's (segment_plan.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "segment_plan.h"

struct JoinedSegments {
    int read_fd = -1;          // the frames, in order, for the frame loop
    std::thread joiner;
    std::string failure;       // a segment's ffmpeg's last error line, when one failed
    bool ffmpeg_missing = false;
    // Shared by the joiner, the segments' readers and the frame loop's
    // thread: whether the joiner is to stop, and a word when something
    // changed (a segment's output came or ended, or the run ends).
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    // The same word for a joiner that waits for a segment's process to
    // end, without the lock: a process that closed its output and stays
    // must not keep the run from ending.
    std::atomic<bool> ending{false};
};

// Starts the segments and the thread that joins them.  False, with nothing
// started, when no pipe can be made.
bool start_segments(const SegmentPlan& plan, JoinedSegments& joined);

// Stops the segments still running, once the frame loop is done (close the
// read end first when it stopped early), and waits for the joiner.
void end_segments(JoinedSegments& joined);
