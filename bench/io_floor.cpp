// The I/O floor of a conversion: only the system calls the job cannot do
// without.  Per frame: open the bitmap, one read of 12214 bytes, close; side
// data read and records written through 64 KiB buffers.  No packing, no
// progress text, no checks beyond what keeps it honest.  Takes framepack's
// arguments and writes a frame file of the same length.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame_format.h"
#include "platform/input_file.h"  // INPUT_BUFFER_SIZE, the buffer framepack reads through

namespace {

char side_buffer[INPUT_BUFFER_SIZE];
char frame_buffer[INPUT_BUFFER_SIZE];

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: io_floor FRAME_FILE SIDE_DATA_FILE BITMAP_PREFIX LAST_FRAME\n", stderr);
        return 2;
    }
    std::FILE* side = std::fopen(argv[2], "rb");
    std::FILE* out = std::fopen(argv[1], "wb");
    if (side == nullptr || out == nullptr)
        return 1;
    std::setvbuf(side, side_buffer, _IOFBF, sizeof side_buffer);
    std::setvbuf(out, frame_buffer, _IOFBF, sizeof frame_buffer);
    const long last = std::strtol(argv[4], nullptr, 10);
    static BitmapBuffer bitmap;
    static std::uint8_t record[RECORD_SIZE];
    char name[4096];
    for (long k = 0; k <= last; ++k) {
        std::snprintf(name, sizeof name, "%s%ld.bmp", argv[3], k);
        int fd = open(name, O_RDONLY);
        if (fd >= 0) {
            if (read(fd, bitmap.data(), bitmap.size()) < 0)
                return 1;
            close(fd);
        }
        record[0] = bitmap[BITMAP_HEADER_SIZE];  // touch the data, as a real consumer would
        if (std::fread(record + SIDE_DATA_OFFSET, 1, SIDE_DATA_SIZE, side) != SIDE_DATA_SIZE)
            std::fill_n(record + SIDE_DATA_OFFSET, SIDE_DATA_SIZE, 0);
        std::fwrite(record, 1, sizeof record, out);
    }
    std::fclose(side);
    return std::fclose(out) == 0 ? 0 : 1;
}
