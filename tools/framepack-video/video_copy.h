// A video that comes through a pipe is copied whole to a temporary file
// beside the frame file (in the temporary folder for a frame file written
// in place, a device or a FIFO), then converted as that file: the same probe, the
// same decoders, so the same records, byte for byte, whatever the
// container (an MP4 whose index is at its end included).  The copy is
// removed however the run ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/replacement_file.h"

enum class CopyEnd { made, failed, interrupted };

class VideoCopy {
public:
    // Copies all of `fd` into a new file in the folder of `frame_file`.
    // Failures are reported as `video_name`'s; an interrupt is left to the
    // run to report.  A status line shows the bytes copied.
    CopyEnd make(int fd, const char* video_name, const char* frame_file);
    VideoCopy() = default;
    VideoCopy(const VideoCopy&) = delete;
    VideoCopy& operator=(const VideoCopy&) = delete;
    // The name the copy is read by: where the system allows, one that
    // reaches it through its descriptor, its own name removed as soon as it
    // was made, so that no end of the run (a SIGKILL) can leave it behind.
    const std::string& name() const { return open_name_.empty() ? file_.temporary_name() : open_name_; }
    // Whether the copy has no name in the folder.
    bool unnamed() const { return !open_name_.empty(); }
    // Removes the copy now: for a run that ends by a signal, where no
    // destructor runs.
    void discard() { file_.discard(); }
    std::uint64_t size() const { return size_; }
    // "beside out.frames", or "in /tmp" for a frame file written in place.
    const std::string& place() const { return place_; }

private:
    CopyEnd copy_all(int from, int out, const char* video_name, std::vector<std::uint8_t>& start, int& error);

    ReplacementFile file_;  // never put in place: removed when the copy goes
    FileDescriptor kept_;   // holds an unnamed copy
    std::string open_name_;
    std::uint64_t size_ = 0;
    std::string place_;
};

// Whether the first bytes of a file are an MP4 or MOV whose index (moov)
// comes after its data (mdat): such a file cannot be read from a pipe.
bool mp4_index_at_end(const std::uint8_t* start, std::size_t size);

