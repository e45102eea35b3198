// Reading the side data through one buffered input for the whole run.
#include "side_data.h"

#include <cerrno>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/signals.h"

// Fills one slice per frame from whichever source was chosen before the frame loop: open_file,
// open_stream or use_constant. read() takes bytes from the shared buffered input until it runs
// short, then sets ended_, and from then on it fills slices with fill_ alone. Failures pass
// through fail(), which also sets the flag that failed() reports.
SideData::SideData() : input_(std::make_unique<InputFile>()) {}

SideData::~SideData() { static_cast<void>(close()); }  // the program closes it first, to say a failure

Failure SideData::fail(const char* what, int errnum) {
    failed_ = true;
    return {name_, what, errnum};
}

Result<bool> SideData::open_file(const char* name) {
    name_ = name;
    ended_ = false;
    file_ = FileDescriptor(open_for_reading(name));
    start_input(*input_, file_.get());
    if (!file_.is_open()) {
        ended_ = true;
        if (errno == EINTR && interrupt_received() != 0)
            return false;  // waited for a FIFO's writer; the run ends before its first frame
        return {false, fail("cannot open", errno)};
    }
    return true;
}

void SideData::open_stream(int fd, std::uint8_t fill_byte) {
    from_stream_ = true;
    ended_ = false;
    fill_ = fill_byte;
    start_input(*input_, fd);
}

void SideData::use_constant(std::uint8_t value) {
    fill_ = value;
    ended_ = true;
}

Result<bool> SideData::read(std::int32_t frame_number, SideBlock& block) {
    if (ended_) {
        // Nothing chosen, a constant, a failed open and an exhausted source all end up here,
        // without touching the input.
        std::memset(block.data(), fill_, SIDE_DATA_SIZE);
        return true;
    }
    InputFile& in = *input_;
    const std::size_t got = take_bytes(in, block.data(), SIDE_DATA_SIZE);
    if (got == SIDE_DATA_SIZE)
        return true;
    // ended_ stays false and the slice may be partly filled, which is why the caller has to
    // abandon the frame.
    if (in.state == InputState::interrupted)
        return false;
    std::memset(block.data() + got, fill_, SIDE_DATA_SIZE - got);
    ended_ = true;
    if (from_stream_) {
        stream_ended_in_ = frame_number;
        return true;
    }
    if (in.state == InputState::failed)
        return {true, fail("cannot read", in.error)};
    // Earlier frames each took a full slice, so this is the file's length: with 100 bytes got in
    // frame 2, two slices plus 100.
    const long long total = static_cast<long long>(frame_number) * static_cast<long long>(SIDE_DATA_SIZE) +
                            static_cast<long long>(got);
    std::string what = "too short: ends after " + std::to_string(total) + " bytes, in frame " +
                       std::to_string(frame_number) + "; side data from there on is zero";
    return {true, fail(what.c_str())};
}

std::optional<std::string> SideData::refusal(const FileIdentity& frame, const char*) const {
    // Only a file opened here can match; a stream or constant leaves file_ closed, and a FIFO is
    // not regular.
    if (file_.is_open() && frame.regular && same_file(frame, identify_descriptor(input_->fd)))
        return "is also the side-data file";
    return std::nullopt;
}

Result<bool> SideData::close() {
    if (!file_.is_open() || file_.close())
        return true;
    return {false, fail("cannot close", errno)};
}
