// Writing records back out as stream frames and side data.
#include "frame_export.h"

#include <array>
#include <string>

#include "platform/console.h"
#include "picture/frame_stream_reader.h"
#include "platform/files.h"

void export_frames(FrameRecords& frames, const RecordSelection& records, StreamFormat format) {
    set_binary_mode(1);
    const std::string header = "P5\n" + std::to_string(ROW_SAMPLES) + " " + std::to_string(BITMAP_ROWS) + "\n" +
                               std::to_string(PGM_MAXVAL) + "\n";
    std::array<std::uint8_t, STREAM_FRAME_SAMPLES> samples{};  // row 39 stays black
    FrameRecord record;
    for (std::uint64_t i = 0; i < records.count; ++i) {
        if (!frames.read_frame_record(records.record(i), record))
            return;
        record_greys(record, samples.data());
        if ((format == StreamFormat::pgm && !put_output(header.data(), header.size())) ||
            !put_output(samples.data(), samples.size()))
            return;  // the reader has gone, or the device is full: main says which
    }
}

void export_side_data(FrameRecords& frames, const RecordSelection& records) {
    set_binary_mode(1);
    FrameRecord record;
    for (std::uint64_t i = 0; i < records.count; ++i)
        if (!frames.read_frame_record(records.record(i), record) ||
            !put_output(record.data() + SIDE_DATA_OFFSET, SIDE_DATA_SIZE))
            return;
}
