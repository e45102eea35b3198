// Appending frame records.  Side data is copied 481 bytes per frame while it
// lasts; once it runs out the side data is zero, never a repeat of an earlier
// frame's bytes, and the shortfall is reported once.
#include "frame_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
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

}  // namespace

bool open_side_and_frame_files(const char* frame_file_name, const char* side_file_name) {
    frame_name = frame_file_name;
    side_name = side_file_name;
    side_stream = open_stream(side_file_name, "rb", side_stream_buffer);
    if (side_stream == nullptr) {
        report_failure(side_name, "cannot open", errno);
        side_data_ended = true;
    }
    frame_stream = open_stream(frame_file_name, "wb", frame_stream_buffer);
    if (frame_stream == nullptr) {
        fail_frame_file("cannot create", errno);
        return false;
    }
    return true;
}

bool append_frame_record(const PictureBlock& picture) {
    read_side_data();
    if (std::fwrite(picture.data(), 1, picture.size(), frame_stream) != picture.size() ||
        std::fwrite(side_block.data(), 1, side_block.size(), frame_stream) != side_block.size()) {
        fail_frame_file("cannot write", errno);
        return false;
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
