// The frame file behind frameview: measured once, then read through a
// large stream buffer in record order.
#include "frame_records.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/file_identity.h"

namespace {

constexpr std::size_t TS_PACKET = 188;  // MPEG-TS: a 0x47 ('G') every 188 bytes
constexpr std::size_t SIGNATURE_BYTES = TS_PACKET + 1;

// What the first bytes of a file say it is, when they are a container's or
// a picture's signature: "a video", "a picture", "a sound"; nullptr
// otherwise.  Only for a file that is no whole number of records, which
// a frame file whose first samples happen to spell one always is.
const char* media_kind(const unsigned char* b, std::size_t size) {
    const auto is = [&](std::size_t at, const std::string& text) {
        return size >= at + text.size() && std::memcmp(b + at, text.data(), text.size()) == 0;
    };
    if (is(0, "\x1a\x45\xdf\xa3") || is(4, "ftyp") || is(8, "AVI ") || is(0, "OggS") || is(0, "FLV") ||
        is(0, std::string("\0\0\x01\xba", 4)) || (is(0, "G") && is(TS_PACKET, "G")))
        return "a video";
    if (is(0, "\x89PNG") || is(0, "GIF8") || is(0, "\xff\xd8\xff") || is(8, "WEBP") || is(0, "BM"))
        return "a picture";
    if (is(8, "WAVE") || is(0, "ID3") || is(0, "fLaC"))
        return "a sound";
    return nullptr;
}

}  // namespace

FrameRecords::FrameRecords() : stream_buffer_(new char[INPUT_BUFFER_SIZE]) {}

// The body runs before the members are destroyed, so stream_buffer_ still exists while fclose uses
// the stream.
FrameRecords::~FrameRecords() { close(); }

bool FrameRecords::open(const char* name) {
    name_ = name;
    std::error_code error;
    // file_size refuses folders and other files that have no length.
    std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error) {
        report_failure(name, "cannot open", error.value());
        return false;
    }
    FileDescriptor file(open_for_reading(name));
    stream_ = file.is_open() ? stream_on_descriptor(file.get(), "rb") : nullptr;
    if (stream_ == nullptr) {
        report_failure(name, "cannot open", errno);
        return false;
    }
    stream_fd_ = file.release();  // the stream closes it
    std::setvbuf(stream_, stream_buffer_.get(), _IOFBF, INPUT_BUFFER_SIZE);
    shape_.records = size / RECORD_SIZE;
    shape_.leftover_bytes = size % RECORD_SIZE;
    if (shape_.leftover_bytes != 0) {
        unsigned char first[SIGNATURE_BYTES] = {};
        const std::size_t got = std::fread(first, 1, sizeof first, stream_);
        std::rewind(stream_);
        if (const char* kind = media_kind(first, got)) {
            report_failure(name, (std::string("is ") + kind + ", not a frame file; framepack-video makes a frame file of it").c_str());
            close();
            return false;
        }
    }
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

FileIdentity FrameRecords::identity() const {
    return stream_ != nullptr ? identify_descriptor(stream_fd_) : FileIdentity{};
}

void FrameRecords::close() {
    if (stream_ != nullptr && std::fclose(stream_) != 0)
        report_failure(name_, "cannot close", errno);
    stream_ = nullptr;
    stream_fd_ = -1;
}
