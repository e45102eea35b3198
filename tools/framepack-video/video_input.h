// The video a run reads: a file by its own name, a numbered series, or a
// pipe (standard input, /dev/stdin, a FIFO) whose bytes are copied to a
// file first, so that a piped video gives the records of that file.  What
// the run finds is set in its plan: the name ffmpeg reads (`input`),
// whether it is a series and where that starts.
#pragma once

#include <optional>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/file_identity.h"
#include "run_input.h"
#include "video_copy.h"
#include "video_options.h"
#include "video_plan.h"

// The video, as an input the frame file must not be.
struct VideoFile : RunInput {
    FileIdentity identity;
    std::optional<std::string> refusal(const FileIdentity& frame, const char*) const override;
};

// A video that comes through a pipe: it is copied before it is read.
struct PipedVideo {
    int fd = -1;               // standard input, or `opened`
    FileDescriptor opened;     // what this run opened to copy: the FIFO, or a descriptor's name
    std::string fifo;          // a FIFO to open: only after the frame file, since it waits for its writer
    VideoCopy copy;
    bool wanted() const { return fd >= 0 || !fifo.empty(); }
};

// Whether the video can be read, and which file it is, for the frame file
// to be told from it; whether it comes through a pipe ("-" is standard
// input) or is a numbered series of pictures.  False when it cannot be
// read (said).
bool look_at_video(const VideoOptions& options, VideoPlan& plan, VideoFile& file, PipedVideo& piped);

// A piped video to a file beside the frame file, then read as that file.
CopyEnd copy_piped_video(const VideoOptions& options, VideoPlan& plan, PipedVideo& piped);
