// Summarizing frame records: level counts over the 39 packed rows, and
// whether the bytes that must be zero (the picture block after the packed
// rows, the side block after the side data) are.
#include "frame_info.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace {

bool all_zero(const std::uint8_t* begin, const std::uint8_t* end) {
    return std::all_of(begin, end, [](std::uint8_t b) { return b == 0; });
}

const char* zero_word(bool zero) { return zero ? "zero" : "nonzero"; }

// The bytes after the packed rows, and after the side data, must be zero.
bool picture_tail_zero(const FrameRecord& record) {
    return all_zero(record.data() + PICTURE_USED_SIZE, record.data() + PICTURE_BLOCK_SIZE);
}
bool side_tail_zero(const FrameRecord& record) {
    return all_zero(record.data() + SIDE_DATA_OFFSET + SIDE_DATA_SIZE, record.data() + RECORD_SIZE);
}

void report_nonzero_tails(const char* frame_file_name, std::uint64_t nonzero_tails) {
    if (nonzero_tails == 0)
        return;
    std::string what = std::to_string(nonzero_tails) + " records have bytes that must be zero and are not";
    report_failure(frame_file_name, what.c_str());
}

}  // namespace

void print_frame_info(FrameRecords& frames, const RecordSelection& records) {
    const FrameFileShape& shape = frames.shape();
    if (!put_listing("records %" PRIu64 "\npartial_record_bytes %" PRIu64 "\n", shape.records,
                     shape.leftover_bytes))
        return;
    std::uint64_t nonzero_tails = 0;
    FrameRecord record;
    for (std::uint64_t i = 0; i < records.count; ++i) {
        const std::uint64_t k = records.record(i);
        if (!frames.read_frame_record(k, record))
            return;
        std::uint64_t counts[LEVEL_COUNT] = {};
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
                ++counts[level_at(record, y, x)];
        const bool picture_tail = picture_tail_zero(record), side_tail = side_tail_zero(record);
        nonzero_tails += !(picture_tail && side_tail);
        if (!put_listing("frame %" PRIu64 " levels %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64
                         " picture_tail %s side_tail %s\n",
                         k, counts[0], counts[1], counts[2], counts[3], zero_word(picture_tail),
                         zero_word(side_tail)))
            return;  // the reader has gone, or the device is full: main says which
    }
    report_nonzero_tails(frames.name(), nonzero_tails);
}

void print_frame_summary(FrameRecords& frames, const RecordSelection& records, double fps) {
    const FrameFileShape& shape = frames.shape();
    std::uint64_t nonzero_tails = 0, silent = 0;
    FrameRecord record;
    for (std::uint64_t i = 0; i < records.count; ++i) {
        if (!frames.read_frame_record(records.record(i), record))
            return;
        nonzero_tails += !(picture_tail_zero(record) && side_tail_zero(record));
        // A side slice of one value throughout is no sound at all.
        const std::uint8_t* side = record.data() + SIDE_DATA_OFFSET;
        silent += std::all_of(side, side + SIDE_DATA_SIZE, [side](std::uint8_t b) { return b == side[0]; });
    }
    const std::uint64_t size = shape.records * RECORD_SIZE + shape.leftover_bytes;
    put_listing("records %" PRIu64 " duration_seconds %.3f size_bytes %" PRIu64 " tails %s silent_records %" PRIu64
                "\n",
                shape.records, static_cast<double>(shape.records) / fps, size, zero_word(nonzero_tails == 0), silent);
    report_nonzero_tails(frames.name(), nonzero_tails);
}
