// Appending frame records to a frame file that was checked, before it was
// cut to length zero, against everything the run reads and writes.
#include "frame_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "picture/source_bitmap.h"
#include "platform.h"
#include "side_data.h"

namespace {

std::FILE* frame_stream = nullptr;
const char* frame_name = "";
char frame_stream_buffer[STREAM_BUFFER_SIZE];
bool frame_file_failed = false;  // already reported; say it only once
long long records_appended = 0;

void fail_frame_file(const char* what, int errnum) {
    if (!frame_file_failed)
        report_failure(frame_name, what, errnum);
    frame_file_failed = true;
}

// Why the frame file may not be written, or nothing.  Every such case would
// destroy an input, mix the progress text into the records, or mix two runs.
std::string refusal_of_frame_file(const FileIdentity& frame, const FrameInputs& inputs) {
    if (!(frame.regular || frame.pipe))
        return "";  // a device such as /dev/null takes anything
    if (same_file(frame, identify_stream(stdout)))
        return "is standard output, where the progress text goes";
    if (inputs.bitmap_prefix == nullptr && same_file(frame, identify_stream(stdin)))
        return "is standard input, where the frames come from";
    if (!frame.regular)
        return "";
    if (same_file(frame, side_data_identity()))
        return "is also the side-data file";
    if (inputs.bitmap_prefix != nullptr) {
        std::int64_t k = find_bitmap_that_is(frame, frame_name, inputs.bitmap_prefix, inputs.last_frame);
        if (k >= 0)
            return "is also the bitmap of frame " + std::to_string(k);
    }
    if (lock_exclusively(frame_stream) == LockOutcome::held_elsewhere)
        return "in use by another conversion";
    refuse_bitmaps_that_are(frame);
    return "";
}

}  // namespace

bool open_side_and_frame_files(const char* frame_file_name, const char* side_file_name,
                               const FrameInputs& inputs) {
    frame_name = frame_file_name;
    open_side_data(side_file_name);
    // Not truncated yet: the file may turn out to be one the run must not write.
    frame_stream = open_file_untruncated(frame_file_name);
    if (frame_stream == nullptr) {
        fail_frame_file("cannot create", errno);
        return false;
    }
    const FileIdentity frame = identify_stream(frame_stream);
    std::string refusal = refusal_of_frame_file(frame, inputs);
    if (refusal.empty() && frame.regular && !truncate_file(frame_stream))
        refusal = std::string("cannot create: ") + std::strerror(errno);
    if (!refusal.empty()) {
        fail_frame_file(refusal.c_str(), 0);
        std::fclose(frame_stream);  // nothing was written to it
        frame_stream = nullptr;
        return false;
    }
    std::setvbuf(frame_stream, frame_stream_buffer, _IOFBF, STREAM_BUFFER_SIZE);
    return true;
}

bool append_frame_record(const PictureBlock& picture, const SideBlock& side) {
    if (std::fwrite(picture.data(), 1, picture.size(), frame_stream) != picture.size() ||
        std::fwrite(side.data(), 1, side.size(), frame_stream) != side.size()) {
        fail_frame_file("cannot write", errno);
        return false;
    }
    // The first few records are what a bitmap that is the frame file reads.
    const std::size_t offset = static_cast<std::size_t>(records_appended) * RECORD_SIZE;
    if (offset < BITMAP_SIZE) {
        note_refused_file_bytes(offset, picture.data(), picture.size());
        note_refused_file_bytes(offset + picture.size(), side.data(), side.size());
    }
    ++records_appended;
    return true;
}

void close_frame_and_side_files() {
    if (frame_stream != nullptr) {
        // Flush first so that a full disk reads as the write failure it is.
        if (std::fflush(frame_stream) != 0)
            fail_frame_file("cannot write", errno);
        if (std::fclose(frame_stream) != 0)
            fail_frame_file("cannot close", errno);
        frame_stream = nullptr;
    }
    close_side_data();
}

void report_interrupted_run(std::int32_t last_frame) {
    const std::string held = records_appended == 0
                                 ? std::string("holds no frame")
                                 : "holds frames 0 to " + std::to_string(records_appended - 1);
    const std::string what = "interrupted: " + held + " of 0 to " + std::to_string(last_frame);
    report_failure(frame_name, what.c_str());
}
