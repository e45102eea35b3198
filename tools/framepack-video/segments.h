// The picture of a long video decoded in time segments by ffmpeg processes
// that run at once, their frames joined in order into one pipe, so that the
// frame loop reads them as it reads one ffmpeg.  ffmpeg's filters run on one
// core a process; segments put the others to work.  Each segment is a whole
// number of seconds, which frames at a whole rate meet exactly, so the
// frames are those one process gives, byte for byte.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video_options.h"
#include "video_probe.h"

class ChildProcess;

struct JoinedSegments {
    int read_fd = -1;          // the frames, in order, for the frame loop
    std::thread joiner;
    std::string failure;       // a segment's ffmpeg's last error line, when one failed
    bool ffmpeg_missing = false;
    // The segments' processes that run, for end_segments to end at once,
    // and whether the joiner is to stop: shared by the joiner and the frame
    // loop's thread.
    std::mutex running_lock;
    std::vector<const ChildProcess*> running;
    std::atomic<bool> stopping{false};
};

// Whether segments may help here, before the picture's frame times are
// looked at: a known duration, a whole frame rate in and out, no filters of
// the user's (which may depend on the time), a picture that starts with the
// file, and more than one segment.
bool segments_may_fit(const VideoOptions& options, const VideoContents& contents);
// Whether they give the frames one process gives, byte for byte, by the
// picture's frame times (probe_picture_times): no gap between two frames
// as long as a segment's lead-in, so that each segment has the frame before
// its first grid point to choose from, as one process has.
bool segments_fit(const VideoOptions& options, const VideoContents& contents);

// Starts the segments and the thread that joins them.  False, with nothing
// started, when no pipe can be made.
bool start_segments(const VideoOptions& options, const VideoContents& contents, JoinedSegments& joined);

// Stops the segments still running, once the frame loop is done (close the
// read end first when it stopped early), and waits for the joiner.
void end_segments(JoinedSegments& joined);
