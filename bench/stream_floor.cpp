// The floor of a stream conversion: reads PGM frames from standard input
// (the header by fgets-free byte scanning, the samples in one fread) and
// writes one record per frame and the side data through 64 KiB buffers.  No
// checks beyond finding the header's end, no packing, no progress text.
// Takes framepack --stdin pgm's file arguments.
#include <algorithm>
#include <cstdio>

#include "frame_format.h"
#include "platform/input_file.h"  // INPUT_BUFFER_SIZE, the buffer framepack reads through

namespace {

char in_buffer[INPUT_BUFFER_SIZE];
char side_buffer[INPUT_BUFFER_SIZE];
char frame_buffer[INPUT_BUFFER_SIZE];

// Skips "P5 W H 255" and the white space after it: four fields.
bool skip_header(std::FILE* in) {
    int fields = 0, c = 0;
    bool in_field = false;
    while (fields < 4 && (c = std::getc(in)) != EOF) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (in_field && space)
            ++fields;
        in_field = !space;
    }
    return fields == 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: stream_floor FRAME_FILE SIDE_DATA_FILE < PGM_STREAM\n", stderr);
        return 2;
    }
    std::FILE* side = std::fopen(argv[2], "rb");
    std::FILE* out = std::fopen(argv[1], "wb");
    if (side == nullptr || out == nullptr)
        return 1;
    std::setvbuf(stdin, in_buffer, _IOFBF, sizeof in_buffer);
    std::setvbuf(side, side_buffer, _IOFBF, sizeof side_buffer);
    std::setvbuf(out, frame_buffer, _IOFBF, sizeof frame_buffer);
    static BitmapBuffer bitmap;
    static std::uint8_t record[RECORD_SIZE];
    while (skip_header(stdin) &&
           std::fread(bitmap.data() + BITMAP_HEADER_SIZE, 1, BITMAP_ROWS * ROW_SAMPLES, stdin) ==
               BITMAP_ROWS * ROW_SAMPLES) {
        record[0] = bitmap[BITMAP_HEADER_SIZE];  // touch the data, as a real consumer would
        if (std::fread(record + SIDE_DATA_OFFSET, 1, SIDE_DATA_SIZE, side) != SIDE_DATA_SIZE)
            std::fill_n(record + SIDE_DATA_OFFSET, SIDE_DATA_SIZE, 0);
        std::fwrite(record, 1, sizeof record, out);
    }
    std::fclose(side);
    return std::fclose(out) == 0 ? 0 : 1;
}
