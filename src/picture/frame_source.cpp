// The frame sources behind one seam.
#include "picture/frame_source.h"

#include "picture/source_bitmap.h"
#include "platform/file_identity.h"

namespace {

// The last use_ function called sets the origin, and every later call is routed by it to the
// bitmap reader or the stream reader; until then it is bitmaps with an empty prefix.
enum class FrameOrigin { bitmaps, stream, shaped_stream };

FrameOrigin origin = FrameOrigin::bitmaps;
// Only the pointer is kept, so the caller's text must outlive every read and refusal check.
const char* bitmap_prefix = "";
std::int32_t last_bitmap = -1;
PictureShaper shaper;
StreamPicture stream_picture;

}  // namespace

// The last frame serves the refusal check alone: frame_arrives stays true for bitmaps beyond it.
void use_bitmap_frames(const char* prefix, std::int32_t last_frame) {
    origin = FrameOrigin::bitmaps;
    bitmap_prefix = prefix;
    last_bitmap = last_frame;
}

void use_stream_frames(StreamFormat format, std::optional<std::int32_t> last_frame) {
    origin = FrameOrigin::stream;
    start_frame_stream(format, last_frame);
}

// The format is fixed to PGM because each header carries its picture's size, which raw samples
// lack.
void use_shaped_frames(int fd, const char* name, std::optional<std::int32_t> last_frame, PictureShaper shape) {
    origin = FrameOrigin::shaped_stream;
    shaper = std::move(shape);
    start_frame_stream_from(fd, name, StreamFormat::pgm, last_frame);
}

bool frame_arrives(std::int32_t frame_number) {
    return origin == FrameOrigin::bitmaps || stream_frame_begins(frame_number);
}

FrameRead read_frame(std::int32_t frame_number, BitmapBuffer& bitmap) {
    switch (origin) {
    case FrameOrigin::bitmaps: return read_source_bitmap(bitmap_prefix, frame_number, bitmap);
    case FrameOrigin::stream: break;
    case FrameOrigin::shaped_stream: {
        const FrameRead read = read_stream_picture(frame_number, stream_picture);
        // A picture that did not arrive whole never reaches the shaper, which leaves `bitmap`
        // untouched here.
        if (read == FrameRead::whole)
            shaper(stream_picture, bitmap);
        return read;
    }
    }
    return read_stream_frame(frame_number, bitmap);
}

void finish_frame() {
    if (origin == FrameOrigin::bitmaps)
        close_source_bitmap();
}

std::optional<std::string> frame_source_refusal(const FileIdentity& frame, const char* frame_name) {
    return origin == FrameOrigin::bitmaps ? bitmap_refusal(frame, frame_name, bitmap_prefix, last_bitmap)
                                          : stream_refusal(frame);
}
