// Reading frames from standard input.  A pipe delivers a frame in pieces;
// the input buffer takes what has arrived and waits for the rest, and a
// signal while it waits ends the run at once.  The format is never guessed
// from the bytes: a raw frame may well begin with "P5".
#include "picture/frame_stream.h"

#include <cctype>
#include <cstring>

#include "frame_file.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/files.h"
#include "platform/file_identity.h"

namespace {

constexpr std::size_t PGM_WIDTH = ROW_SAMPLES;
constexpr std::size_t PGM_HEIGHTS[] = {BITMAP_ROWS, PACKED_ROWS};  // the unused last row may be left out
constexpr std::size_t MAX_HEADER_NUMBER = 1000000000;

constexpr int STDIN_FD = 0;

const char* stream_name = "standard input";  // or the program the frames come from
StreamFormat stream_format = StreamFormat::pgm;
std::optional<std::int32_t> last_wanted;
InputFile stream_input;

void report_read_failure() { report_failure(stream_name, "cannot read", stream_input.error); }

std::string frame_text(std::int32_t k) { return "frame " + std::to_string(k); }

// What a PGM header says, or why it is not one framepack takes.
struct PgmHeader {
    std::size_t width = 0, height = 0, maxval = 0;
};

enum class HeaderRead { complete, ended, unreadable, interrupted, malformed };

// Why the input gave no more bytes.
HeaderRead header_end(const InputFile& in) {
    switch (in.state) {
    case InputState::failed: return HeaderRead::unreadable;
    case InputState::interrupted: return HeaderRead::interrupted;
    case InputState::open:
    case InputState::ended: break;
    }
    return HeaderRead::ended;
}

// Skips white space and "#" comments to the end of their line, as netpbm
// allows between the fields of a header.
int next_field_char(InputFile& in) {
    int c = take_byte(in);
    while (c >= 0 && (std::isspace(c) || c == '#')) {
        if (c == '#')
            while (c >= 0 && c != '\n' && c != '\r')
                c = take_byte(in);
        c = take_byte(in);
    }
    return c;
}

HeaderRead read_header_number(InputFile& in, std::size_t& value, int& after) {
    int c = next_field_char(in);
    if (c < 0)
        return header_end(in);
    if (!std::isdigit(c))
        return HeaderRead::malformed;
    value = 0;
    for (; c >= 0 && std::isdigit(c); c = take_byte(in))
        if ((value = value * 10 + static_cast<std::size_t>(c - '0')) > MAX_HEADER_NUMBER)
            return HeaderRead::malformed;
    if (c < 0)
        return header_end(in);
    after = c;
    return std::isspace(c) || c == '#' ? HeaderRead::complete : HeaderRead::malformed;
}

// The magic number has been read; reads the three numbers and the one white
// space character that ends the header.
HeaderRead read_pgm_header(InputFile& in, PgmHeader& header) {
    std::size_t* fields[] = {&header.width, &header.height, &header.maxval};
    int after = 0;
    for (std::size_t* field : fields) {
        HeaderRead got = read_header_number(in, *field, after);
        if (got != HeaderRead::complete)
            return got;
        if (after == '#' && field != fields[2])
            put_back_byte(in);  // a comment right after a number still parts it from the next
    }
    // After maxval comes exactly one white space character, then the samples.
    return after == '#' ? HeaderRead::malformed : HeaderRead::complete;
}

// Reads frame k's header; its size must be the device's unless `any_size`,
// where it may be anything up to MAX_STREAM_PICTURE_SIDE each way.
FrameRead take_pgm_header(std::int32_t k, bool any_size, PgmHeader& header) {
    std::uint8_t magic[2];
    const std::size_t got = take_bytes(stream_input, magic, sizeof magic);
    HeaderRead read = HeaderRead::complete;
    if (got < sizeof magic)
        read = header_end(stream_input);
    else if (magic[0] != 'P' || magic[1] != '5') {
        std::string what = frame_text(k) + " is not a binary PGM frame (it begins with \"" +
                           (std::isprint(static_cast<unsigned char>(magic[0])) ? std::string(1, magic[0]) : "?") +
                           (std::isprint(static_cast<unsigned char>(magic[1])) ? std::string(1, magic[1]) : "?") +
                           "\", not \"P5\"); for samples alone use --stdin raw";
        report_failure(stream_name, what.c_str());
        return FrameRead::cut;
    }
    if (read == HeaderRead::complete)
        read = read_pgm_header(stream_input, header);
    switch (read) {
    case HeaderRead::complete: break;
    case HeaderRead::ended:
        report_failure(stream_name, ("too short: ends inside the header of " + frame_text(k)).c_str());
        return FrameRead::cut;
    case HeaderRead::unreadable: report_read_failure(); return FrameRead::cut;
    case HeaderRead::interrupted: return FrameRead::interrupted;
    case HeaderRead::malformed:
        report_failure(stream_name, (frame_text(k) + " has a damaged PGM header").c_str());
        return FrameRead::cut;
    }
    const bool height_taken = header.height == PGM_HEIGHTS[0] || header.height == PGM_HEIGHTS[1];
    const bool size_taken = any_size ? header.width >= 1 && header.width <= MAX_STREAM_PICTURE_SIDE &&
                                           header.height >= 1 && header.height <= MAX_STREAM_PICTURE_SIDE
                                     : header.width == PGM_WIDTH && height_taken;
    if (any_size && !size_taken) {
        std::string what = frame_text(k) + " is " + std::to_string(header.width) + "x" +
                           std::to_string(header.height) + "; frames must be 1 to " +
                           std::to_string(MAX_STREAM_PICTURE_SIDE) + " samples a side";
        report_failure(stream_name, what.c_str());
        return FrameRead::cut;
    }
    if (!size_taken) {
        std::string what = frame_text(k) + " is " + std::to_string(header.width) + "x" +
                           std::to_string(header.height) + "; frames must be " + std::to_string(PGM_WIDTH) + "x" +
                           std::to_string(PGM_HEIGHTS[0]) + " or " + std::to_string(PGM_WIDTH) + "x" +
                           std::to_string(PGM_HEIGHTS[1]) + " (scale them first)";
        report_failure(stream_name, what.c_str());
        return FrameRead::cut;
    }
    if (header.maxval != static_cast<std::size_t>(PGM_MAXVAL)) {
        std::string what = frame_text(k) + " has maxval " + std::to_string(header.maxval) +
                           "; frames must have maxval " + std::to_string(PGM_MAXVAL) + " (8-bit grey)";
        report_failure(stream_name, what.c_str());
        return FrameRead::cut;
    }
    return FrameRead::whole;
}

// Reads `wanted` samples of frame k; cut, reported, when the stream ends or
// fails first.
FrameRead take_samples(std::int32_t frame_number, std::uint8_t* samples, std::size_t wanted) {
    const std::size_t got = take_bytes(stream_input, samples, wanted);
    if (got == wanted)
        return FrameRead::whole;
    if (stream_input.state == InputState::interrupted)
        return FrameRead::interrupted;
    if (stream_input.state == InputState::failed) {
        report_read_failure();
    } else {
        std::string what = "too short: ends after " + std::to_string(got) + " of " + std::to_string(wanted) +
                           " bytes, in " + frame_text(frame_number);
        report_failure(stream_name, what.c_str());
    }
    return FrameRead::cut;
}

}  // namespace

bool parse_stream_format(const char* text, StreamFormat& format) {
    if (std::strcmp(text, "pgm") == 0)
        format = StreamFormat::pgm;
    else if (std::strcmp(text, "raw") == 0)
        format = StreamFormat::raw;
    else
        return false;
    return true;
}

void start_frame_stream(StreamFormat format, std::optional<std::int32_t> last_frame) {
    start_frame_stream_from(STDIN_FD, stream_name, format, last_frame);
}

void start_frame_stream_from(int fd, const char* name, StreamFormat format, std::optional<std::int32_t> last_frame) {
    stream_name = name;
    stream_format = format;
    last_wanted = last_frame;
    set_binary_mode(fd);
    start_input(stream_input, fd);
}

bool stream_frame_begins(std::int32_t frame_number) {
    if (byte_waiting(stream_input))
        return true;
    if (stream_input.state == InputState::failed) {
        report_read_failure();
    } else if (stream_input.state == InputState::ended && last_wanted) {
        const std::string what = "too short: ends after " + frames_held_text(frame_number, last_wanted);
        report_failure(stream_name, what.c_str());
    }
    return false;
}

FrameRead read_stream_frame(std::int32_t frame_number, BitmapBuffer& bitmap) {
    std::size_t rows = BITMAP_ROWS;
    if (stream_format == StreamFormat::pgm) {
        PgmHeader header;
        const FrameRead read = take_pgm_header(frame_number, false, header);
        if (read != FrameRead::whole)
            return read;
        rows = header.height;
    }
    return take_samples(frame_number, bitmap.data() + BITMAP_HEADER_SIZE, rows * ROW_SAMPLES);
}

FrameRead read_stream_picture(std::int32_t frame_number, StreamPicture& picture) {
    PgmHeader header;
    const FrameRead read = take_pgm_header(frame_number, true, header);
    if (read != FrameRead::whole)
        return read;
    picture.width = header.width;
    picture.height = header.height;
    picture.samples.resize(header.width * header.height);
    return take_samples(frame_number, picture.samples.data(), picture.samples.size());
}

std::optional<std::string> stream_refusal(const FileIdentity& frame) {
    if (same_file(frame, identify_descriptor(STDIN_FD)))
        return "is standard input, where the frames come from";
    return std::nullopt;
}
