// The frame file behind frameview: measured once, then read through a
// large stream buffer in record order.
#include "frame_records.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/files.h"
#include "platform/file_identity.h"

namespace {

// Records are read in order through a large buffer: a system call per
// record would dominate.

std::FILE* frame_stream = nullptr;
int frame_fd = -1;
const char* frame_name = "";
char stream_buffer[INPUT_BUFFER_SIZE];
std::uint64_t next_record = 0;  // where the stream stands

}  // namespace

bool open_frame_records(const char* name, FrameFileShape& shape) {
    frame_name = name;
    std::error_code error;
    // file_size refuses folders and other files that have no length.
    std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error) {
        report_failure(name, "cannot open", error.value());
        return false;
    }
    frame_fd = open_for_reading(name);
    frame_stream = frame_fd >= 0 ? stream_on_descriptor(frame_fd, "rb") : nullptr;
    if (frame_stream == nullptr) {
        report_failure(name, "cannot open", errno);
        if (frame_fd >= 0)
            close_file(frame_fd);
        frame_fd = -1;
        return false;
    }
    std::setvbuf(frame_stream, stream_buffer, _IOFBF, sizeof stream_buffer);
    shape.records = size / RECORD_SIZE;
    shape.leftover_bytes = size % RECORD_SIZE;
    next_record = 0;
    return true;
}

namespace {

// Puts the stream at record k, unless it stands there already.
bool seek_record(std::uint64_t k) {
    if (k == next_record)
        return true;
    std::uint64_t offset = k * RECORD_SIZE;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) {
        report_failure(frame_name, "cannot seek", EOVERFLOW);
        return false;
    }
    if (std::fseek(frame_stream, static_cast<long>(offset), SEEK_SET) != 0) {
        report_failure(frame_name, "cannot seek", errno);
        return false;
    }
    return true;
}

bool read_record_bytes(std::uint64_t k, FrameRecord& record, std::size_t size) {
    if (!seek_record(k))
        return false;
    std::size_t got = std::fread(record.data(), 1, size, frame_stream);
    if (got != size) {
        if (std::ferror(frame_stream))
            report_failure(frame_name, "cannot read", errno);
        else
            report_failure(frame_name, ("ends early: record " + std::to_string(k) +
                                        " is cut short; the file changed while being read").c_str());
        next_record = ~std::uint64_t{0};
        return false;
    }
    next_record = k + 1;
    return true;
}

}  // namespace

bool read_frame_record(std::uint64_t k, FrameRecord& record) { return read_record_bytes(k, record, record.size()); }

bool read_cut_record(const FrameFileShape& shape, FrameRecord& record) {
    record.fill(0);
    return read_record_bytes(shape.records, record, static_cast<std::size_t>(shape.leftover_bytes));
}

void report_leftover_bytes(const FrameFileShape& shape) {
    if (shape.leftover_bytes == 0)
        return;
    std::string what = "ends inside a record: " + std::to_string(shape.leftover_bytes) +
                       " bytes after the last whole record (" + std::to_string(shape.records) +
                       " records of " + std::to_string(RECORD_SIZE) + " bytes) are left over";
    report_failure(frame_name, what.c_str());
}

FileIdentity frame_records_identity() {
    return frame_stream != nullptr ? identify_descriptor(frame_fd) : FileIdentity{};
}

void close_frame_records() {
    if (frame_stream != nullptr && std::fclose(frame_stream) != 0)
        report_failure(frame_name, "cannot close", errno);
    frame_stream = nullptr;
    frame_fd = -1;
}
