// The signatures of the containers a frame file is most often confused
// with.  Only signatures of four bytes or more, or at several places, are
// used: a frame file's first bytes are packed levels, and a white picture
// starts with FF FF, which shorter signatures (an MP3 frame's) would take.
#include "frame_file_check.h"

#include <cstring>

#include "frame_format.h"

namespace {

struct Signature {
    std::size_t offset;
    const char* bytes;
    std::size_t size;
    const char* kind;
};

constexpr Signature SIGNATURES[] = {
    {0, "\x1A\x45\xDF\xA3", 4, "a video"},  // Matroska, WebM
    {4, "ftyp", 4, "a video"},              // MP4, MOV, M4A
    {4, "moov", 4, "a video"},
    {4, "mdat", 4, "a video"},
    {0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8, "a video"},  // ASF, WMV
    {0, "FLV\x01", 4, "a video"},
    {0, "\x00\x00\x01\xBA", 4, "a video"},  // MPEG program stream
    {0, "\x00\x00\x01\xB3", 4, "a video"},  // MPEG video
    {0, "RIFF", 4, "a video or sound"},     // AVI, WAV
    {0, "OggS", 4, "a video or sound"},
    {0, "fLaC", 4, "sound"},
    {0, "ID3\x03", 4, "sound"},  // MP3 with ID3v2.3 or v2.4 tags
    {0, "ID3\x04", 4, "sound"},
    {0, "\x89PNG", 4, "a picture"},
    {0, "GIF8", 4, "a picture"},
    {0, "\xFF\xD8\xFF\xE0", 4, "a picture"},  // JPEG
    {0, "\xFF\xD8\xFF\xE1", 4, "a picture"},
};

// MPEG transport stream: a sync byte every 188 bytes.
constexpr std::size_t TS_PACKET = 188;
constexpr std::uint8_t TS_SYNC = 0x47;

}  // namespace

std::optional<std::string> foreign_file_kind(std::uint64_t size, const std::uint8_t* start, std::size_t start_size) {
    for (const Signature& s : SIGNATURES)
        if (start_size >= s.offset + s.size && std::memcmp(start + s.offset, s.bytes, s.size) == 0)
            return std::string(s.kind);
    if (start_size > 2 * TS_PACKET && start[0] == TS_SYNC && start[TS_PACKET] == TS_SYNC &&
        start[2 * TS_PACKET] == TS_SYNC)
        return std::string("a video");
    if (size % RECORD_SIZE != 0)
        return std::string();
    return std::nullopt;
}
