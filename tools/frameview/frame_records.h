// Reading a frame file record by record, and the packed levels inside a
// record.  The file is read in order, never held whole, so a frame file of
// any length costs a record or a row of records in memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "frame_format.h"
#include "platform/file_identity.h"

using FrameRecord = std::array<std::uint8_t, RECORD_SIZE>;

// The records a rendering takes: `count` of them, from `first`, one in `step`.
struct RecordSelection {
    std::uint64_t first = 0;
    std::uint64_t step = 1;
    std::uint64_t count = 0;
    std::uint64_t record(std::uint64_t i) const { return first + i * step; }
};

struct FrameFileShape {
    std::uint64_t records = 0;         // whole records
    std::uint64_t leftover_bytes = 0;  // bytes after the last whole record
};

// The frame file being shown, read in order through a large stream buffer.
class FrameRecords {
public:
    FrameRecords();
    ~FrameRecords();  // close()
    FrameRecords(const FrameRecords&) = delete;
    FrameRecords& operator=(const FrameRecords&) = delete;

    // Opens the frame file and measures it.  Failures are reported.
    bool open(const char* name);
    const char* name() const { return name_; }
    const FrameFileShape& shape() const { return shape_; }

    // Reads record `k`; records are expected in ascending order, so the
    // file is only sought when one is skipped.  Failures are reported.
    bool read_frame_record(std::uint64_t k, FrameRecord& record);
    // Reads the bytes of the cut record after the last whole one into the
    // front of `record`, and zero into the rest.  Failures are reported.
    bool read_cut_record(FrameRecord& record);

    // Reports the bytes after the last whole record, if any, as a failure.
    void report_leftover_bytes() const;

    // The open frame file, to tell it from an output that must not overwrite it.
    FileIdentity identity() const;

    // Closes the file; a close that fails is reported.
    void close();

private:
    bool seek_record(std::uint64_t k);
    bool read_record_bytes(std::uint64_t k, FrameRecord& record, std::size_t size);

    const char* name_ = "";
    int stream_fd_ = -1;  // the stream's own, for the file's identity
    std::FILE* stream_ = nullptr;
    std::unique_ptr<char[]> stream_buffer_;  // records are read through it: a system call per record would dominate
    std::uint64_t next_record_ = 0;           // where the stream stands
    FrameFileShape shape_;
};

// The level (0..3) of sample x of packed row `row`.
inline unsigned level_at(const FrameRecord& record, std::size_t row, std::size_t x) {
    std::uint8_t packed = record[row * PACKED_ROW_SIZE + x / SAMPLES_PER_BYTE];
    return (packed >> level_shift(x % SAMPLES_PER_BYTE)) & (LEVEL_COUNT - 1);
}

// The record's PACKED_ROWS rows as display greys (level L as grey 85 L),
// row by row, into `greys`.
inline void record_greys(const FrameRecord& record, std::uint8_t* greys) {
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            greys[y * ROW_SAMPLES + x] = static_cast<std::uint8_t>(DISPLAY_GREY_STEP * level_at(record, y, x));
}
