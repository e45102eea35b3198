// Summarizing frame records: level counts over the 39 packed rows, and
// whether the bytes that must be zero (the picture block after the packed
// rows, the side block after the side data) are.
#include "frame_info.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "console.h"

namespace {

bool all_zero(const std::uint8_t* begin, const std::uint8_t* end) {
    return std::all_of(begin, end, [](std::uint8_t b) { return b == 0; });
}

const char* zero_word(bool zero) { return zero ? "zero" : "nonzero"; }

}  // namespace

void print_frame_info(const char* frame_file_name, const FrameFileShape& shape,
                      std::uint64_t first, std::uint64_t last) {
    if (!put_listing("records %" PRIu64 "\npartial_record_bytes %" PRIu64 "\n", shape.records,
                     shape.leftover_bytes))
        return;
    std::uint64_t nonzero_tails = 0;
    FrameRecord record;
    for (std::uint64_t k = first; k <= last && k < shape.records; ++k) {
        if (!read_frame_record(k, record))
            return;
        std::uint64_t counts[LEVEL_COUNT] = {};
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
                ++counts[level_at(record, y, x)];
        const std::uint8_t* bytes = record.data();
        bool picture_tail = all_zero(bytes + PICTURE_USED_SIZE, bytes + PICTURE_BLOCK_SIZE);
        bool side_tail = all_zero(bytes + SIDE_DATA_OFFSET + SIDE_DATA_SIZE, bytes + RECORD_SIZE);
        nonzero_tails += !(picture_tail && side_tail);
        if (!put_listing("frame %" PRIu64 " levels %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64
                    " picture_tail %s side_tail %s\n",
                    k, counts[0], counts[1], counts[2], counts[3], zero_word(picture_tail),
                    zero_word(side_tail)))
            return;  // the reader has gone, or the device is full: main says which
    }
    if (nonzero_tails != 0) {
        std::string what = std::to_string(nonzero_tails) +
                           " records have bytes that must be zero and are not";
        report_failure(frame_file_name, what.c_str());
    }
}
