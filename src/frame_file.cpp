// Appending frame records.  Side data is copied 481 bytes per frame while it
// lasts; once it runs out the side data is zero, never a repeat of an earlier
// frame's bytes, and the shortfall is reported once.
#include "frame_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "picture/source_bitmap.h"
#include "platform.h"

namespace {

std::FILE* frame_stream = nullptr;
std::FILE* side_stream = nullptr;
const char* frame_name = "";
const char* side_name = "";
char frame_stream_buffer[STREAM_BUFFER_SIZE];
char side_stream_buffer[STREAM_BUFFER_SIZE];

SideBlock side_block;
bool side_data_ended = false;     // no more side data; later frames get zeros
bool frame_file_failed = false;   // already reported; say it only once
long long records_appended = 0;

std::FILE* open_stream(const char* name, const char* mode, char* stream_buffer) {
    std::FILE* stream = open_file(name, mode);
    if (stream != nullptr)
        std::setvbuf(stream, stream_buffer, _IOFBF, STREAM_BUFFER_SIZE);
    return stream;
}

void read_side_data() {
    if (side_data_ended) {
        std::memset(side_block.data(), 0, SIDE_DATA_SIZE);
        return;
    }
    std::size_t got = std::fread(side_block.data(), 1, SIDE_DATA_SIZE, side_stream);
    if (got == SIDE_DATA_SIZE)
        return;
    std::memset(side_block.data() + got, 0, SIDE_DATA_SIZE - got);
    side_data_ended = true;
    if (std::ferror(side_stream)) {
        report_failure(side_name, "cannot read", errno);
        return;
    }
    long long total = records_appended * static_cast<long long>(SIDE_DATA_SIZE) +
                      static_cast<long long>(got);
    std::string what = "too short: ends after " + std::to_string(total) + " bytes, in frame " +
                       std::to_string(records_appended) + "; side data from there on is zero";
    report_failure(side_name, what.c_str());
}

void fail_frame_file(const char* what, int errnum) {
    if (!frame_file_failed)
        report_failure(frame_name, what, errnum);
    frame_file_failed = true;
}

// Why the frame file may not be written, or nothing.  Every such case would
// destroy an input, mix the progress text into the records, or mix two runs.
std::string refusal_of_frame_file(const FrameSources& sources) {
    const FileIdentity frame = identify_stream(frame_stream);
    if (!(frame.regular || frame.pipe))
        return "";  // a device such as /dev/null takes anything
    if (same_file(frame, identify_stream(stdout)))
        return "is standard output, where the progress text goes";
    if (!frame.regular)
        return "";
    if (side_stream != nullptr && same_file(frame, identify_stream(side_stream)))
        return "is also the side-data file";
    std::int64_t k = find_bitmap_that_is(frame, frame_name, sources.bitmap_prefix, sources.last_frame);
    if (k >= 0)
        return "is also the bitmap of frame " + std::to_string(k);
    if (lock_exclusively(frame_stream) == LockOutcome::held_elsewhere)
        return "in use by another conversion";
    refuse_bitmaps_that_are(frame);
    return "";
}

}  // namespace

bool open_side_and_frame_files(const char* frame_file_name, const char* side_file_name,
                               const FrameSources& sources) {
    frame_name = frame_file_name;
    side_name = side_file_name;
    side_stream = open_stream(side_file_name, "rb", side_stream_buffer);
    if (side_stream == nullptr) {
        report_failure(side_name, "cannot open", errno);
        side_data_ended = true;
    }
    // Not truncated yet: the file may turn out to be one the run must not write.
    frame_stream = open_file_untruncated(frame_file_name);
    if (frame_stream == nullptr) {
        fail_frame_file("cannot create", errno);
        return false;
    }
    std::string refusal = refusal_of_frame_file(sources);
    if (refusal.empty() && identify_stream(frame_stream).regular && !truncate_file(frame_stream))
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

bool append_frame_record(const PictureBlock& picture) {
    read_side_data();
    if (std::fwrite(picture.data(), 1, picture.size(), frame_stream) != picture.size() ||
        std::fwrite(side_block.data(), 1, side_block.size(), frame_stream) != side_block.size()) {
        fail_frame_file("cannot write", errno);
        return false;
    }
    // The first few records are what a bitmap that is the frame file reads.
    const std::size_t offset = static_cast<std::size_t>(records_appended) * RECORD_SIZE;
    if (offset < BITMAP_SIZE) {
        note_refused_file_bytes(offset, picture.data(), picture.size());
        note_refused_file_bytes(offset + picture.size(), side_block.data(), side_block.size());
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
    if (side_stream != nullptr) {
        if (std::fclose(side_stream) != 0)
            report_failure(side_name, "cannot close", errno);
        side_stream = nullptr;
    }
}

void report_interrupted_run(std::int32_t last_frame) {
    const std::string held = records_appended == 0
                                 ? std::string("holds no frame")
                                 : "holds frames 0 to " + std::to_string(records_appended - 1);
    const std::string what = "interrupted: " + held + " of 0 to " + std::to_string(last_frame);
    report_failure(frame_name, what.c_str());
}
