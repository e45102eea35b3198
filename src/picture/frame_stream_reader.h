// Frames that come back to back through a pipe instead of as numbered
// bitmaps: binary PGM frames, each with its own header, or raw frames of
// samples alone.  A frame's samples land where a bitmap's would, so both
// give the same record.  The reader says what went wrong and leaves the
// saying to its owner, so it also serves threads that may not report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_format.h"
#include "picture/frame_read.h"
#include "picture/frame_source.h"
#include "platform/input_file.h"

enum class StreamFormat { pgm, raw };

constexpr std::size_t STREAM_FRAME_SAMPLES = BITMAP_ROWS * ROW_SAMPLES;  // a raw frame
constexpr int PGM_MAXVAL = 255;

// "pgm" or "raw".
bool parse_stream_format(const char* text, StreamFormat& format);

// A binary PGM frame of any size, for a program that shapes the picture to
// the device's itself (framepack-video: a pad, a band that moves).
struct StreamPicture {
    std::size_t width = 0, height = 0;
    std::vector<std::uint8_t> samples;  // row by row
};
constexpr std::size_t MAX_STREAM_PICTURE_SIDE = 4096;

// What stopped a stream, to be reported under the stream's name: `what`,
// and the system's reason when `errnum` is not 0.  Empty when nothing is to
// be said (an interrupt, or an end where no more frames were due).
struct StreamProblem {
    std::string what;
    int errnum = 0;
    bool empty() const { return what.empty(); }
};

class FrameStreamReader {
public:
    // The frames from descriptor `fd`, which stays its owner's.  `last_frame`
    // is the last one wanted, if given; a stream that ends before it is
    // then a failure.
    explicit FrameStreamReader(int fd, std::optional<std::int32_t> last_frame = std::nullopt);

    // Waits for frame k to begin.  False at the end of the stream, on a
    // read failure, and when a signal came while it waited.
    bool frame_begins(std::int32_t frame_number);
    // Reads the rest of frame k, of the device's size, into the samples of
    // the bitmap buffer (the header bytes are left as they are).  cut when
    // the frame is cut short, its header is not that of a frame framepack
    // takes, or the stream cannot be read; interrupted when a signal came
    // while it waited.  Either way the run ends there, without a record.
    FrameRead read_frame(std::int32_t frame_number, StreamFormat format, BitmapBuffer& bitmap);
    // As read_frame, for a PGM frame of any size up to
    // MAX_STREAM_PICTURE_SIDE each way.
    FrameRead read_picture(std::int32_t frame_number, StreamPicture& picture);

    // How many bytes of the stream are read and not yet taken.
    std::size_t bytes_waiting() const { return input_->end - input_->next; }

    // Why the last call gave false or cut.
    const StreamProblem& problem() const { return problem_; }
    int fd() const { return input_->fd; }

private:
    struct PgmHeader;
    FrameRead take_pgm_header(std::int32_t k, bool any_size, PgmHeader& header);
    FrameRead take_samples(std::int32_t k, std::uint8_t* samples, std::size_t wanted);
    FrameRead cut(std::string what, int errnum = 0);

    std::unique_ptr<InputFile> input_;
    std::optional<std::int32_t> last_wanted_;
    StreamProblem problem_;
};

// framepack's frames from standard input (or another descriptor, named
// `name` in messages).
class StreamFrameSource : public FrameSource {
public:
    StreamFrameSource(StreamFormat format, std::optional<std::int32_t> last_frame, int fd = 0,
                 const char* name = "standard input");

    Result<FrameArrival> frame_arrives(std::int32_t frame_number) override;
    Result<FrameRead> read_frame(std::int32_t frame_number, BitmapBuffer& bitmap, const FrameFileStart&) override;
    // "is standard input, where the frames come from" when `frame` is it.
    std::optional<std::string> refusal(const FileIdentity& frame, const char* frame_name) const override;

private:
    FrameStreamReader stream_;
    StreamFormat format_;
    const char* name_;
};

// What stopped a stream, if anything is to be said, as a failure of `name`.
std::optional<Failure> stream_failure(const std::string& name, const StreamProblem& problem);
// Whether frame k of `stream` is there: failed, with why, when something
// stopped it that is to be said; ended otherwise.
Result<FrameArrival> stream_frame_arrives(FrameStreamReader& stream, std::int32_t frame_number, const std::string& name);
