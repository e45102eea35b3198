// The side data of a run: a file read in order from its first byte,
// SIDE_DATA_SIZE bytes per frame and never written; a pipe of another
// program (the sound of a video); or a constant (silence).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frame_format.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/input_file.h"
#include "run_input.h"

// Where each frame's slice of side data comes from, as the frame loop sees it.
class SideDataSource {
public:
    virtual ~SideDataSource() = default;
    // Puts frame `frame_number`'s slice in side block bytes 0 to
    // SIDE_DATA_SIZE - 1 (frames come in order from 0).  False only when a
    // signal came while the run waited for it: the frame is then to be
    // abandoned.  A failure that comes with true is only to be said: the
    // slice is filled, and the run goes on.
    virtual Result<bool> read(std::int32_t frame_number, SideBlock& block) = 0;
};

class SideData : public SideDataSource, public RunInput {
public:
    // Every slice all zero, until one of the openings below says otherwise.
    SideData();
    ~SideData() override;  // close()
    SideData(const SideData&) = delete;
    SideData& operator=(const SideData&) = delete;

    // Opens the file.  When it cannot be opened every frame gets zero side
    // data, and the failure says why (none when an interrupt ended a wait
    // for a FIFO's writer).
    Result<bool> open_file(const char* name);
    // Side data from a pipe of another program, and `fill_byte` once it
    // ends; the pipe is its owner's to close.  Its end is not reported
    // here: the owner knows why it ended (ended_in).
    void open_stream(int fd, std::uint8_t fill_byte);
    // Every slice all `value`: silence, for a video without sound.
    void use_constant(std::uint8_t value);

    // Once the file runs out the slice is zero (or the fill byte), never a
    // repeat of an earlier frame's bytes, and the shortfall is given once.
    Result<bool> read(std::int32_t frame_number, SideBlock& block) override;

    // The frame in which a stream of side data ended, if it has.
    std::optional<std::int32_t> ended_in() const { return stream_ended_in_; }

    // "is also the side-data file" when `frame` is the open side-data file.
    std::optional<std::string> refusal(const FileIdentity& frame, const char* frame_name) const override;

    // Whether a failure of the side data came: the file could not be
    // opened or read, or ran out.
    bool failed() const { return failed_; }

    // Closes a file opened here; false, with why, when the close failed.
    Result<bool> close();

private:
    std::unique_ptr<InputFile> input_;  // one buffered input for the whole run
    const char* name_ = "";
    FileDescriptor file_;     // the side-data file, when it is one; the input reads it
    bool ended_ = true;       // no more side data (or none chosen yet): frames get `fill_`
    std::uint8_t fill_ = 0;
    bool from_stream_ = false;
    std::optional<std::int32_t> stream_ended_in_;
    bool failed_ = false;

    Failure fail(const char* what, int errnum = 0);
};
