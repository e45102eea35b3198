// The two frame sources behind one seam.
#include "picture/frame_source.h"

#include "picture/source_bitmap.h"

namespace {

enum class FrameOrigin { bitmaps, stream };

FrameOrigin origin = FrameOrigin::bitmaps;
const char* bitmap_prefix = "";
std::int32_t last_bitmap = -1;

}  // namespace

void use_bitmap_frames(const char* prefix, std::int32_t last_frame) {
    origin = FrameOrigin::bitmaps;
    bitmap_prefix = prefix;
    last_bitmap = last_frame;
}

void use_stream_frames(StreamFormat format, std::optional<std::int32_t> last_frame) {
    origin = FrameOrigin::stream;
    start_frame_stream(format, last_frame);
}

void use_piped_frames(int fd, const char* name, StreamFormat format, std::optional<std::int32_t> last_frame) {
    origin = FrameOrigin::stream;
    start_frame_stream_from(fd, name, format, last_frame);
}

bool frame_arrives(std::int32_t frame_number) {
    return origin == FrameOrigin::bitmaps || stream_frame_begins(frame_number);
}

FrameRead read_frame(std::int32_t frame_number, BitmapBuffer& bitmap) {
    return origin == FrameOrigin::bitmaps ? read_source_bitmap(bitmap_prefix, frame_number, bitmap)
                                          : read_stream_frame(frame_number, bitmap);
}

void finish_frame() {
    if (origin == FrameOrigin::bitmaps)
        close_source_bitmap();
}

std::optional<std::string> frame_source_refusal(const FileIdentity& frame, const char* frame_name) {
    return origin == FrameOrigin::bitmaps ? bitmap_refusal(frame, frame_name, bitmap_prefix, last_bitmap)
                                          : stream_refusal(frame);
}
