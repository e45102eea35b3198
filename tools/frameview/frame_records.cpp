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

FrameRecords::FrameRecords() : stream_buffer_(new char[INPUT_BUFFER_SIZE]) {}

// The body runs before the members are destroyed, so stream_buffer_ still exists while fclose uses
// the stream.
FrameRecords::~FrameRecords() { close(); }

bool FrameRecords::open(const char* name) {
    // The pointer is kept, not the text, so the caller's string must outlive this object: later
    // reports name the file through it.
    name_ = name;
    std::error_code error;
    // file_size refuses folders and other files that have no length.
    std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error) {
        report_failure(name, "cannot open", error.value());
        return false;
    }
    fd_ = open_for_reading(name);
    stream_ = fd_ >= 0 ? stream_on_descriptor(fd_, "rb") : nullptr;
    if (stream_ == nullptr) {
        // Reported before the descriptor is closed, since closing could change errno.
        report_failure(name, "cannot open", errno);
        if (fd_ >= 0)
            close_file(fd_);
        fd_ = -1;
        return false;
    }
    // setvbuf has to come before the first read or seek on the stream. The buffer stays ours, so
    // fclose does not free it.
    std::setvbuf(stream_, stream_buffer_.get(), _IOFBF, INPUT_BUFFER_SIZE);
    // A file two and a half records long gives 2 whole records and half a record of leftover
    // bytes.
    shape_.records = size / RECORD_SIZE;
    shape_.leftover_bytes = size % RECORD_SIZE;
    next_record_ = 0;
    return true;
}

// Puts the stream at record k, unless it stands there already.
bool FrameRecords::seek_record(std::uint64_t k) {
    if (k == next_record_)
        return true;
    std::uint64_t offset = k * RECORD_SIZE;
    // fseek takes a long, which has 32 bits on some platforms; a larger offset would be mangled by
    // the cast, so it is refused instead.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) {
        report_failure(name_, "cannot seek", EOVERFLOW);
        return false;
    }
    if (std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0) {
        report_failure(name_, "cannot seek", errno);
        return false;
    }
    return true;
}

bool FrameRecords::read_record_bytes(std::uint64_t k, FrameRecord& record, std::size_t size) {
    if (!seek_record(k))
        return false;
    std::size_t got = std::fread(record.data(), 1, size, stream_);
    if (got != size) {
        if (std::ferror(stream_))
            report_failure(name_, "cannot read", errno);
        else
            report_failure(name_, ("ends early: record " + std::to_string(k) +
                                   " is cut short; the file changed while being read").c_str());
        // After a short read the stream stands at no known record. All ones matches no real record
        // number, so the next read has to seek.
        next_record_ = ~std::uint64_t{0};
        return false;
    }
    next_record_ = k + 1;
    return true;
}

bool FrameRecords::read_frame_record(std::uint64_t k, FrameRecord& record) {
    return read_record_bytes(k, record, record.size());
}

bool FrameRecords::read_cut_record(FrameRecord& record) {
    // The read covers just the leftover bytes, so the rest must be cleared beforehand. Records
    // count from 0, which makes shape_.records the number of the cut one. With no leftover bytes
    // the read of size 0 succeeds and the record is all zero.
    record.fill(0);
    return read_record_bytes(shape_.records, record, static_cast<std::size_t>(shape_.leftover_bytes));
}

void FrameRecords::report_leftover_bytes() const {
    if (shape_.leftover_bytes == 0)
        return;
    std::string what = "ends inside a record: " + std::to_string(shape_.leftover_bytes) +
                       " bytes after the last whole record (" + std::to_string(shape_.records) +
                       " records of " + std::to_string(RECORD_SIZE) + " bytes) are left over";
    report_failure(name_, what.c_str());
}

// An empty identity is returned while no file is open.
FileIdentity FrameRecords::identity() const {
    return stream_ != nullptr ? identify_descriptor(fd_) : FileIdentity{};
}

// May be called twice, as when main closes and the destructor follows: the second call finds no
// stream. The pointer is dropped even if fclose fails, because the stream may not be used after
// that either way.
void FrameRecords::close() {
    if (stream_ != nullptr && std::fclose(stream_) != 0)
        report_failure(name_, "cannot close", errno);
    stream_ = nullptr;
    fd_ = -1;
}
