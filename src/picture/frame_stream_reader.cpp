// Reading frames from a pipe.  A pipe delivers a frame in pieces; the
// input buffer takes what has arrived and waits for the rest, and a signal
// while it waits ends the run at once.  The format is never guessed from
// the bytes: a raw frame may well begin with "P5".
#include "picture/frame_stream_reader.h"

#include <cctype>
#include <cstring>

#include "frame_file.h"
#include "platform/file_identity.h"
#include "platform/files.h"

namespace {

constexpr std::size_t PGM_HEIGHTS[] = {BITMAP_ROWS, PACKED_ROWS};  // the unused last row may be left out
constexpr std::size_t MAX_HEADER_NUMBER = 1000000000;

std::string frame_text(std::int32_t k) { return "frame " + std::to_string(k); }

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
HeaderRead read_pgm_header(InputFile& in, std::size_t (&fields)[3]) {
    int after = 0;
    for (std::size_t& field : fields) {
        HeaderRead got = read_header_number(in, field, after);
        if (got != HeaderRead::complete)
            return got;
        if (after == '#' && &field != &fields[2])
            put_back_byte(in);  // a comment right after a number still parts it from the next
    }
    // After maxval comes exactly one white space character, then the samples.
    return after == '#' ? HeaderRead::malformed : HeaderRead::complete;
}

}  // namespace

// What a PGM header says.
struct FrameStreamReader::PgmHeader {
    std::size_t width = 0, height = 0, maxval = 0;
};

FrameRead FrameStreamReader::cut(std::string what, int errnum) {
    problem_ = {std::move(what), errnum};
    return FrameRead::cut;
}

// Reads frame k's header; its size must be the device's unless `any_size`,
// where it may be anything up to MAX_STREAM_PICTURE_SIDE each way.
FrameRead FrameStreamReader::take_pgm_header(std::int32_t k, bool any_size, PgmHeader& header) {
    InputFile& in = *input_;
    std::uint8_t magic[2];
    const std::size_t got = take_bytes(in, magic, sizeof magic);
    HeaderRead read = HeaderRead::complete;
    if (got < sizeof magic)
        read = header_end(in);
    else if (magic[0] != 'P' || magic[1] != '5')
        return cut(frame_text(k) + " is not a binary PGM frame (it begins with \"" +
                   (std::isprint(static_cast<unsigned char>(magic[0])) ? std::string(1, magic[0]) : "?") +
                   (std::isprint(static_cast<unsigned char>(magic[1])) ? std::string(1, magic[1]) : "?") +
                   "\", not \"P5\"); for samples alone use --stdin raw");
    std::size_t fields[3] = {};
    if (read == HeaderRead::complete)
        read = read_pgm_header(in, fields);
    switch (read) {
    case HeaderRead::complete: break;
    case HeaderRead::ended: return cut("too short: ends inside the header of " + frame_text(k));
    case HeaderRead::unreadable: return cut("cannot read", in.error);
    case HeaderRead::interrupted: return FrameRead::interrupted;
    case HeaderRead::malformed: return cut(frame_text(k) + " has a damaged PGM header");
    }
    header = {fields[0], fields[1], fields[2]};
    const bool height_taken = header.height == PGM_HEIGHTS[0] || header.height == PGM_HEIGHTS[1];
    const bool size_taken = any_size ? header.width >= 1 && header.width <= MAX_STREAM_PICTURE_SIDE &&
                                           header.height >= 1 && header.height <= MAX_STREAM_PICTURE_SIDE
                                     : header.width == ROW_SAMPLES && height_taken;
    const std::string size = frame_text(k) + " is " + std::to_string(header.width) + "x" + std::to_string(header.height);
    if (any_size && !size_taken)
        return cut(size + "; frames must be 1 to " + std::to_string(MAX_STREAM_PICTURE_SIDE) + " samples a side");
    if (!size_taken)
        return cut(size + "; frames must be " + std::to_string(ROW_SAMPLES) + "x" + std::to_string(PGM_HEIGHTS[0]) +
                   " or " + std::to_string(ROW_SAMPLES) + "x" + std::to_string(PGM_HEIGHTS[1]) + " (scale them first)");
    if (header.maxval != static_cast<std::size_t>(PGM_MAXVAL))
        return cut(frame_text(k) + " has maxval " + std::to_string(header.maxval) + "; frames must have maxval " +
                   std::to_string(PGM_MAXVAL) + " (8-bit grey)");
    return FrameRead::whole;
}

// Reads `wanted` samples of frame k; cut when the stream ends or fails first.
FrameRead FrameStreamReader::take_samples(std::int32_t frame_number, std::uint8_t* samples, std::size_t wanted) {
    InputFile& in = *input_;
    const std::size_t got = take_bytes(in, samples, wanted);
    if (got == wanted)
        return FrameRead::whole;
    if (in.state == InputState::interrupted)
        return FrameRead::interrupted;
    if (in.state == InputState::failed)
        return cut("cannot read", in.error);
    return cut("too short: ends after " + std::to_string(got) + " of " + std::to_string(wanted) + " bytes, in " +
               frame_text(frame_number));
}

bool parse_stream_format(const char* text, StreamFormat& format) {
    if (std::strcmp(text, "pgm") == 0)
        format = StreamFormat::pgm;
    else if (std::strcmp(text, "raw") == 0)
        format = StreamFormat::raw;
    else
        return false;
    return true;
}

FrameStreamReader::FrameStreamReader(int fd, std::optional<std::int32_t> last_frame)
    : input_(std::make_unique<InputFile>()), last_wanted_(last_frame) {
    set_binary_mode(fd);
    start_input(*input_, fd);
}

bool FrameStreamReader::frame_begins(std::int32_t frame_number) {
    InputFile& in = *input_;
    if (byte_waiting(in))
        return true;
    problem_ = {};
    if (in.state == InputState::failed)
        problem_ = {"cannot read", in.error};
    else if (in.state == InputState::ended && last_wanted_)
        problem_ = {"too short: ends after " + frames_held_text(frame_number, last_wanted_), 0};
    return false;
}

FrameRead FrameStreamReader::read_frame(std::int32_t frame_number, StreamFormat format, BitmapBuffer& bitmap) {
    std::size_t rows = BITMAP_ROWS;
    if (format == StreamFormat::pgm) {
        PgmHeader header;
        const FrameRead read = take_pgm_header(frame_number, false, header);
        if (read != FrameRead::whole)
            return read;
        rows = header.height;
    }
    return take_samples(frame_number, bitmap.data() + BITMAP_HEADER_SIZE, rows * ROW_SAMPLES);
}

FrameRead FrameStreamReader::read_picture(std::int32_t frame_number, StreamPicture& picture) {
    PgmHeader header;
    const FrameRead read = take_pgm_header(frame_number, true, header);
    if (read != FrameRead::whole)
        return read;
    picture.width = header.width;
    picture.height = header.height;
    picture.samples.resize(header.width * header.height);
    return take_samples(frame_number, picture.samples.data(), picture.samples.size());
}

std::optional<Failure> stream_failure(const std::string& name, const StreamProblem& problem) {
    if (problem.empty())
        return std::nullopt;
    return Failure{name, problem.what, problem.errnum};
}

StreamFrameSource::StreamFrameSource(StreamFormat format, std::optional<std::int32_t> last_frame, int fd, const char* name)
    : stream_(fd, last_frame), format_(format), name_(name) {}

Result<FrameArrival> stream_frame_arrives(FrameStreamReader& stream, std::int32_t frame_number, const std::string& name) {
    if (stream.frame_begins(frame_number))
        return FrameArrival::arrives;
    std::optional<Failure> failure = stream_failure(name, stream.problem());
    return {failure ? FrameArrival::failed : FrameArrival::ended, std::move(failure)};
}

Result<FrameArrival> StreamFrameSource::frame_arrives(std::int32_t frame_number) {
    return stream_frame_arrives(stream_, frame_number, name_);
}

Result<FrameRead> StreamFrameSource::read_frame(std::int32_t frame_number, BitmapBuffer& bitmap, const FrameFileStart&) {
    const FrameRead read = stream_.read_frame(frame_number, format_, bitmap);
    if (read == FrameRead::cut)
        return {read, stream_failure(name_, stream_.problem())};
    return read;
}

std::optional<std::string> StreamFrameSource::refusal(const FileIdentity& frame, const char*) const {
    if (same_file(frame, identify_descriptor(stream_.fd())))
        return "is standard input, where the frames come from";
    return std::nullopt;
}
