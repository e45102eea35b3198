// Reading each frame's source bitmap, PREFIX + frame number + ".bmp", into
// the bitmap buffer, one file open at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame_format.h"
#include "platform/file_descriptor.h"
#include "picture/frame_source.h"

class BitmapSeries : public FrameSource {
public:
    BitmapSeries(const char* prefix, std::int32_t last_frame) : prefix_(prefix), last_frame_(last_frame) {}
    ~BitmapSeries() override { close_source_bitmap(); }  // the run closes each bitmap first, to say a failure
    BitmapSeries(const BitmapSeries&) = delete;
    BitmapSeries& operator=(const BitmapSeries&) = delete;

    Result<FrameArrival> frame_arrives(std::int32_t) override { return FrameArrival::arrives; }
    Result<FrameRead> read_frame(std::int32_t frame_number, BitmapBuffer& bitmap,
                                 const FrameFileStart& frame_file) override {
        return read_source_bitmap(frame_number, bitmap, frame_file);
    }
    std::optional<Failure> finish_frame() override { return close_source_bitmap(); }

    // Opens PREFIX<frame_number>.bmp and reads its first BITMAP_SIZE bytes
    // into `bitmap`; the file stays open until close_source_bitmap().
    // whole when the buffer holds this frame's whole bitmap.  Otherwise the
    // failure says why, and the buffer is not to be packed: a short read
    // writes the front of it too, so it may mix two frames.  A bitmap that
    // is `frame_file` is refused.
    Result<FrameRead> read_source_bitmap(std::int32_t frame_number, BitmapBuffer& bitmap,
                                         const FrameFileStart& frame_file);
    std::optional<Failure> close_source_bitmap();

    // "is also the bitmap of frame K" when `frame` (named `frame_name`) is
    // the bitmap of a frame in 0..last_frame, as far as can be told before
    // any bitmap is read: every spelling of a bitmap's own name and, for a
    // file with more than one name, a hard link among the bitmaps.  A link
    // that only shows when a bitmap is opened is caught then, by
    // read_source_bitmap.
    std::optional<std::string> refusal(const FileIdentity& frame, const char* frame_name) const override;

private:
    bool is_the_frame_file(const BitmapBuffer& bitmap, std::size_t got, const FrameFileStart& frame_file) const;
    void name_bitmap(std::int32_t frame_number);

    const char* prefix_;
    std::int32_t last_frame_;
    FileDescriptor bitmap_;  // the bitmap read, until the frame is done
    std::string name_;  // grows once to the longest name, then reused
};
