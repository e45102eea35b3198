// Both sources read a whole picture, then shape it into the bitmap buffer:
// a frame is copied from the pipe into the input buffer and from there into
// the picture, and the shaping writes the bitmap.
#include "video_frames.h"


DecodedFrames::DecodedFrames(int fd, std::string name, PictureShaping& shaping)
    : stream_(fd), name_(std::move(name)), shaping_(shaping) {}

Result<FrameArrival> DecodedFrames::frame_arrives(std::int32_t frame_number) {
    return stream_frame_arrives(stream_, frame_number, name_);
}

Result<FrameRead> DecodedFrames::read_frame(std::int32_t frame_number, BitmapBuffer& bitmap, const FrameFileStart&) {
    const FrameRead read = stream_.read_picture(frame_number, picture_);
    if (read == FrameRead::whole) {
        shaping_.frames_waiting(stream_.bytes_waiting() >= picture_.samples.size());
        shaping_.shape(picture_, bitmap);
    }
    else if (read == FrameRead::cut)
        return {read, stream_failure(name_, stream_.problem())};
    return read;
}

SegmentFrames::SegmentFrames(JoinedSegments& segments, std::string name, PictureShaping& shaping)
    : segments_(segments), name_(std::move(name)), shaping_(shaping) {}

Result<FrameArrival> SegmentFrames::frame_arrives(std::int32_t) {
    next_ = segments_.next_frame(picture_, problem_);
    // A cut frame arrives, to be told as one when it is read.
    const bool arrives = next_ == JoinedSegments::FrameOutcome::frame || next_ == JoinedSegments::FrameOutcome::cut;
    return arrives ? FrameArrival::arrives : FrameArrival::ended;
}

Result<FrameRead> SegmentFrames::read_frame(std::int32_t, BitmapBuffer& bitmap, const FrameFileStart&) {
    if (next_ == JoinedSegments::FrameOutcome::cut)
        return {FrameRead::cut, stream_failure(name_, problem_)};
    shaping_.frames_waiting(segments_.next_waiting_with_cores_to_spare());
    shaping_.shape(picture_, bitmap);
    return FrameRead::whole;
}
