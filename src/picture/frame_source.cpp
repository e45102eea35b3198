// The two frame sources behind one seam.
#include "picture/frame_source.h"

#include "picture/source_bitmap.h"

namespace {

const char* bitmap_prefix = nullptr;  // nullptr: the frames come from the stream

}  // namespace

void use_bitmap_frames(const char* prefix) { bitmap_prefix = prefix; }

void use_stream_frames(StreamFormat format, std::int32_t last_frame, bool last_frame_given) {
    bitmap_prefix = nullptr;
    start_frame_stream(format, last_frame, last_frame_given);
}

bool frame_arrives(std::int32_t frame_number) {
    return bitmap_prefix != nullptr || stream_frame_begins(frame_number);
}

FrameRead read_frame(std::int32_t frame_number, BitmapBuffer& bitmap) {
    if (bitmap_prefix != nullptr)
        return read_source_bitmap(bitmap_prefix, frame_number, bitmap) ? FrameRead::whole : FrameRead::unusable;
    return read_stream_frame(frame_number, bitmap) ? FrameRead::whole : FrameRead::cut;
}

void finish_frame() {
    if (bitmap_prefix != nullptr)
        close_source_bitmap();
}
