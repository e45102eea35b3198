// framepack-sample: writes a small deterministic sample sequence, DIR/frame0.bmp
// .. DIR/frame<LAST>.bmp and DIR/side.dat, so that framepack can be tried, tested
// and measured without data of one's own.  The picture is a ramp in each half of
// the row (all four levels on both sides) with a disk that moves frame by frame.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "frame_format.h"
#include "option_table.h"
#include "platform/console.h"
#include "platform/files.h"
#include "version.h"

namespace {

constexpr int DEFAULT_LAST_FRAME = 29;
// The bound keeps the disk's arithmetic within int: 9999999 * DISK_STEP is 79999992.
constexpr int MAX_LAST_FRAME = 9999999;
constexpr int DISK_RADIUS = 10;
constexpr int DISK_STEP = 8;  // pixels the disk moves right per frame

const std::vector<OptionDeclaration> OPTIONS;  // none but -h, --help and --version
// Built from OPTIONS, which must stay defined above it: objects at namespace scope in one source
// file are initialized in the order of their definitions.
const std::string USAGE = usage_text("framepack-sample", OPTIONS, {"DIR [LAST]"});
const std::string HELP = "\n"
                         "Writes DIR/frame0.bmp to DIR/frameLAST.bmp (LAST from 0 to " +
                         std::to_string(MAX_LAST_FRAME) + ", default\n" + std::to_string(DEFAULT_LAST_FRAME) +
                         ") and DIR/side.dat: a ramp across each half of the row, so that every\n"
                         "level shows on both sides, with a disk moving from frame to frame, and side\n"
                         "data easy to check by offset.  DIR is made if need be.\n"
                         "\n";
const char VERSION[] = "framepack-sample " FRAMEPACK_VERSION "\n";

// Writes the lowest byte first, whatever the machine's own order: 2835 (0x0B13) in 4 bytes becomes
// 13 0B 00 00. `bytes` may be at most 4, since shifting a 32-bit value by 32 is undefined.
void put_le(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 14-byte file header and a 40-byte information header for an 8-bit,
// top-down picture whose rows follow at once, as framepack expects.
void write_bitmap_header(BitmapBuffer& bitmap) {
    // Only the fields that are not zero are set, so the buffer must come in zeroed; the
    // compression field at offset 30, for one, has to be 0 for plain uncompressed rows.
    std::uint8_t* h = bitmap.data();
    h[0] = 'B';
    h[1] = 'M';
    put_le(h + 2, BITMAP_SIZE, 4);
    put_le(h + 10, BITMAP_HEADER_SIZE, 4);
    put_le(h + 14, 40, 4);
    put_le(h + 18, ROW_SAMPLES, 4);
    // A negative height is how a bitmap says that its top row comes first.
    put_le(h + 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(BITMAP_ROWS)), 4);
    put_le(h + 26, 1, 2);
    put_le(h + 28, 8, 2);
    put_le(h + 34, BITMAP_ROWS * ROW_SAMPLES, 4);
    put_le(h + 38, 2835, 4);
    put_le(h + 42, 2835, 4);
}

// Sets every sample of the picture and leaves the header alone, so one buffer serves all frames
// without being cleared between them.
void draw_frame(BitmapBuffer& bitmap, int frame) {
    const int half = static_cast<int>(ROW_SAMPLES / 2);
    const int rows = static_cast<int>(BITMAP_ROWS);
    const int centre_x = (frame * DISK_STEP) % static_cast<int>(ROW_SAMPLES);
    // The centre's row goes down and back up with a period of 2 * (rows - 1) steps, 3 a frame.
    // Were there 40 rows, the period would be 78: frame 13 gives 39, the last row, and frame 14
    // gives 42, folded back to row 36.
    const int bounce = (frame * 3) % (2 * (rows - 1));
    const int centre_y = bounce < rows ? bounce : 2 * (rows - 1) - bounce;
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* row = bitmap.data() + BITMAP_HEADER_SIZE + y * ROW_SAMPLES;
        for (int x = 0; x < static_cast<int>(ROW_SAMPLES); ++x) {
            // Multiplied before it is divided, so that the integer ramp reaches exactly 0 at the
            // start of each half and 255 at its last sample.
            int value = (x % half) * 255 / (half - 1);
            int dx = x - centre_x, dy = y - centre_y;
            // The disk is cut off at the row's ends: its centre wraps around, its edge does not.
            if (dx * dx + dy * dy <= DISK_RADIUS * DISK_RADIUS)
                value = 255 - value;
            row[x] = static_cast<std::uint8_t>(value);
        }
    }
}

// A side slice: an 8-bit wave whose period changes from frame to frame.
void draw_side_data(std::uint8_t* side, int frame) {
    const int period = 16 + frame % 48;
    for (int i = 0; i < static_cast<int>(SIDE_DATA_SIZE); ++i) {
        // The phase counts from the start of the whole side-data file, not of the slice, so a byte
        // follows from its offset and its frame's period alone.
        int phase = (i + frame * static_cast<int>(SIDE_DATA_SIZE)) % period;
        int wave = phase < period / 2 ? phase : period - phase;
        // A triangle between 78 and 183. With period 16, phase 0 gives 78, phase 4 gives 128 and
        // phase 8 gives 178; an odd period peaks a little higher, 183 with period 17.
        side[i] = static_cast<std::uint8_t>(128 + (wave * 2 * 100) / period - 50);
    }
}

// Reports a short write but leaves the stream open: closing it stays with the caller, on failure
// too.
bool write_file(const std::string& name, const std::uint8_t* data, std::size_t size,
                std::FILE* stream) {
    if (std::fwrite(data, 1, size, stream) != size) {
        report_failure(name.c_str(), "cannot write", errno);
        return false;
    }
    return true;
}

// Buffered data may reach the disk only here, so a full disk can show first at the close. The
// stream is gone even when this fails and must not be closed again.
bool close_sample_file(const std::string& name, std::FILE* stream) {
    if (std::fclose(stream) != 0) {
        report_failure(name.c_str(), "cannot close", errno);
        return false;
    }
    return true;
}

// The caller owns the stream; on nullptr the failure has already been reported.
std::FILE* create_file(const std::string& name) {
    std::FILE* stream = open_file(name.c_str(), "wb");
    if (stream == nullptr)
        report_failure(name.c_str(), "cannot create", errno);
    return stream;
}

// Stops at the first failure, with the files written so far left in place.
bool write_sample(const std::string& dir, int last_frame) {
    BitmapBuffer bitmap{};
    write_bitmap_header(bitmap);
    for (int k = 0; k <= last_frame; ++k) {
        std::string name = dir + "/frame" + std::to_string(k) + ".bmp";
        std::FILE* stream = create_file(name);
        if (stream == nullptr)
            return false;
        draw_frame(bitmap, k);
        bool written = write_file(name, bitmap.data(), bitmap.size(), stream);
        // The close comes first in the condition so that it runs even after a failed write.
        if (!close_sample_file(name, stream) || !written)
            return false;
    }
    std::string side_name = dir + "/side.dat";
    std::FILE* side = create_file(side_name);
    if (side == nullptr)
        return false;
    bool written = true;
    std::uint8_t slice[SIDE_DATA_SIZE];
    for (int k = 0; k <= last_frame && written; ++k) {
        draw_side_data(slice, k);
        written = write_file(side_name, slice, sizeof slice, side);
    }
    return close_sample_file(side_name, side) && written;
}

// Takes the whole text or nothing: "7x" leaves characters over, an empty text or "+7" does not
// parse, and a number too large for int sets ec. "-1" parses, and is stored in `last`, before the
// range refuses it, so `last` is good only when this returns true.
bool parse_last(const char* text, int& last) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, last);
    return ec == std::errc() && ptr == end && last >= 0 && last <= MAX_LAST_FRAME;
}

}  // namespace

int main(int argc, char** argv) {
    init_console("framepack-sample");
    int last_frame = DEFAULT_LAST_FRAME;
    // An option is never taken for a folder's name; "--" ends the options.
    const OptionScan scan = scan_options(OPTIONS, argc, argv);
    if (const auto status = answer_command_line(outcome_of(scan), scan.problem,
                                                {USAGE, USAGE + HELP + option_help(OPTIONS) + "\n" + exit_status_text(), VERSION}))
        return *status;
    const std::size_t names = scan.operands.size();
    // The count is checked before operands[1] is read, and without a second operand last_frame
    // keeps its default.
    if (names < 1 || names > 2 || (names == 2 && !parse_last(scan.operands[1], last_frame))) {
        report_usage("", USAGE.c_str());
        return EXIT_USAGE;
    }
    const std::string dir = scan.operands[0];
    std::error_code error;
    // A folder that exists already is no error, and the error_code form reports a failure here
    // instead of throwing.
    std::filesystem::create_directories(dir, error);
    if (error) {
        report_failure(dir.c_str(), "cannot create directory", error.value());
        return EXIT_FAILED;
    }
    return write_sample(dir, last_frame) ? EXIT_COMPLETE : EXIT_FAILED;
}
