// Reading frames from standard input.  A pipe delivers a frame in pieces, so
// every read goes through stdio, which waits until what was asked for has
// arrived or the stream has ended.  The format is never guessed from the
// bytes: a raw frame may well begin with "P5".
#include "picture/frame_stream.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "platform.h"

namespace {

constexpr char STREAM_NAME[] = "standard input";
constexpr std::size_t PGM_WIDTH = ROW_SAMPLES;
constexpr std::size_t PGM_HEIGHTS[] = {BITMAP_ROWS, PACKED_ROWS};  // the unused last row may be left out
constexpr std::size_t MAX_HEADER_NUMBER = 1000000000;

StreamFormat stream_format = StreamFormat::pgm;
std::int32_t last_wanted = 0;
bool last_wanted_given = false;
char stdin_buffer[STREAM_BUFFER_SIZE];

void report_read_failure() { report_failure(STREAM_NAME, "cannot read", errno); }

std::string frame_text(std::int32_t k) { return "frame " + std::to_string(k); }

// What a PGM header says, or why it is not one framepack takes.
struct PgmHeader {
    std::size_t width = 0, height = 0, maxval = 0;
};

enum class HeaderRead { complete, ended, unreadable, malformed };

// Skips white space and "#" comments to the end of their line, as netpbm
// allows between the fields of a header.
int next_field_char(std::FILE* in) {
    int c = std::getc(in);
    while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#')
            while (c != EOF && c != '\n' && c != '\r')
                c = std::getc(in);
        c = std::getc(in);
    }
    return c;
}

HeaderRead read_header_number(std::FILE* in, std::size_t& value, int& after) {
    int c = next_field_char(in);
    if (c == EOF)
        return std::ferror(in) ? HeaderRead::unreadable : HeaderRead::ended;
    if (!std::isdigit(c))
        return HeaderRead::malformed;
    value = 0;
    for (; c != EOF && std::isdigit(c); c = std::getc(in))
        if ((value = value * 10 + static_cast<std::size_t>(c - '0')) > MAX_HEADER_NUMBER)
            return HeaderRead::malformed;
    if (c == EOF)
        return std::ferror(in) ? HeaderRead::unreadable : HeaderRead::ended;
    after = c;
    return std::isspace(c) || c == '#' ? HeaderRead::complete : HeaderRead::malformed;
}

// The magic number has been read; reads the three numbers and the one white
// space character that ends the header.
HeaderRead read_pgm_header(std::FILE* in, PgmHeader& header) {
    std::size_t* fields[] = {&header.width, &header.height, &header.maxval};
    int after = 0;
    for (std::size_t* field : fields) {
        HeaderRead got = read_header_number(in, *field, after);
        if (got != HeaderRead::complete)
            return got;
        if (after == '#' && field != fields[2])
            std::ungetc(after, in);  // a comment right after a number still parts it from the next
    }
    // After maxval comes exactly one white space character, then the samples.
    return after == '#' ? HeaderRead::malformed : HeaderRead::complete;
}

bool take_pgm_header(std::int32_t k, std::size_t& rows) {
    char magic[2];
    const std::size_t got = std::fread(magic, 1, sizeof magic, stdin);
    HeaderRead read = HeaderRead::complete;
    if (got < sizeof magic)
        read = std::ferror(stdin) ? HeaderRead::unreadable : HeaderRead::ended;
    else if (magic[0] != 'P' || magic[1] != '5') {
        std::string what = frame_text(k) + " is not a binary PGM frame (it begins with \"" +
                           (std::isprint(static_cast<unsigned char>(magic[0])) ? std::string(1, magic[0]) : "?") +
                           (std::isprint(static_cast<unsigned char>(magic[1])) ? std::string(1, magic[1]) : "?") +
                           "\", not \"P5\"); for samples alone use --stdin raw";
        report_failure(STREAM_NAME, what.c_str());
        return false;
    }
    PgmHeader header;
    if (read == HeaderRead::complete)
        read = read_pgm_header(stdin, header);
    switch (read) {
    case HeaderRead::complete: break;
    case HeaderRead::ended:
        report_failure(STREAM_NAME, ("too short: ends inside the header of " + frame_text(k)).c_str());
        return false;
    case HeaderRead::unreadable: report_read_failure(); return false;
    case HeaderRead::malformed:
        report_failure(STREAM_NAME, (frame_text(k) + " has a damaged PGM header").c_str());
        return false;
    }
    const bool height_taken = header.height == PGM_HEIGHTS[0] || header.height == PGM_HEIGHTS[1];
    if (header.width != PGM_WIDTH || !height_taken) {
        std::string what = frame_text(k) + " is " + std::to_string(header.width) + "x" +
                           std::to_string(header.height) + "; frames must be " + std::to_string(PGM_WIDTH) + "x" +
                           std::to_string(PGM_HEIGHTS[0]) + " or " + std::to_string(PGM_WIDTH) + "x" +
                           std::to_string(PGM_HEIGHTS[1]) + " (scale them first)";
        report_failure(STREAM_NAME, what.c_str());
        return false;
    }
    if (header.maxval != static_cast<std::size_t>(PGM_MAXVAL)) {
        std::string what = frame_text(k) + " has maxval " + std::to_string(header.maxval) +
                           "; frames must have maxval " + std::to_string(PGM_MAXVAL) + " (8-bit grey)";
        report_failure(STREAM_NAME, what.c_str());
        return false;
    }
    rows = header.height;
    return true;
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

void start_frame_stream(StreamFormat format, std::int32_t last_frame, bool last_frame_given) {
    stream_format = format;
    last_wanted = last_frame;
    last_wanted_given = last_frame_given;
    set_binary_mode(stdin);
    std::setvbuf(stdin, stdin_buffer, _IOFBF, STREAM_BUFFER_SIZE);
}

bool stream_frame_begins(std::int32_t frame_number) {
    const int c = std::getc(stdin);
    if (c != EOF) {
        std::ungetc(c, stdin);
        return true;
    }
    if (std::ferror(stdin)) {
        report_read_failure();
    } else if (last_wanted_given) {
        std::string what = "too short: ends after " +
                           (frame_number == 0 ? std::string("no frame")
                                              : "frames 0 to " + std::to_string(frame_number - 1)) +
                           " of 0 to " + std::to_string(last_wanted);
        report_failure(STREAM_NAME, what.c_str());
    }
    return false;
}

bool read_stream_frame(std::int32_t frame_number, BitmapBuffer& bitmap) {
    std::size_t rows = BITMAP_ROWS;
    if (stream_format == StreamFormat::pgm && !take_pgm_header(frame_number, rows))
        return false;
    const std::size_t wanted = rows * ROW_SAMPLES;
    const std::size_t got = std::fread(bitmap.data() + BITMAP_HEADER_SIZE, 1, wanted, stdin);
    if (got == wanted)
        return true;
    if (std::ferror(stdin)) {
        report_read_failure();
    } else {
        std::string what = "too short: ends after " + std::to_string(got) + " of " + std::to_string(wanted) +
                           " bytes, in " + frame_text(frame_number);
        report_failure(STREAM_NAME, what.c_str());
    }
    return false;
}
