// framepack-video's frame sources: the decoded picture, from one ffmpeg's
// pipe or from the segments in memory, shaped to the screen frame by frame
// (picture_shaping.h) on the frame loop's thread, so both give the same
// records.
#pragma once

#include <string>

#include "picture/frame_source.h"
#include "picture/frame_stream_reader.h"
#include "picture_shaping.h"
#include "segments.h"

// The frames of one ffmpeg, binary PGM of any size through a pipe.
class DecodedFrames : public FrameSource {
public:
    // `name` is how messages name the pipe ("VIDEO: ffmpeg").
    DecodedFrames(int fd, std::string name, PictureShaping& shaping);

    Result<FrameArrival> frame_arrives(std::int32_t frame_number) override;
    Result<FrameRead> read_frame(std::int32_t frame_number, BitmapBuffer& bitmap, const FrameFileStart&) override;
    // A pipe is no file the frame file could be: the video is checked by
    // name before (see main).
    std::optional<std::string> refusal(const FileIdentity&, const char*) const override { return std::nullopt; }

private:
    FrameStreamReader stream_;
    std::string name_;
    PictureShaping& shaping_;
    StreamPicture picture_;
};

// The frames of the segments, as JoinedSegments hands them on.
class SegmentFrames : public FrameSource {
public:
    SegmentFrames(JoinedSegments& segments, std::string name, PictureShaping& shaping);

    Result<FrameArrival> frame_arrives(std::int32_t frame_number) override;
    Result<FrameRead> read_frame(std::int32_t frame_number, BitmapBuffer& bitmap, const FrameFileStart&) override;
    std::optional<std::string> refusal(const FileIdentity&, const char*) const override { return std::nullopt; }

private:
    JoinedSegments& segments_;
    std::string name_;
    PictureShaping& shaping_;
    StreamPicture picture_;
    JoinedSegments::FrameOutcome next_ = JoinedSegments::FrameOutcome::ended;
    StreamProblem problem_;
};
