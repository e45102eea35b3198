// Reading the side data through one buffered input for the whole run.
#include "side_data.h"

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/files.h"
#include "platform/file_identity.h"
#include "platform/signals.h"

namespace {

InputFile side_input;
const char* side_name = "";
bool side_open = false;  // a file of ours to close
bool side_data_ended = false;  // no more side data; later frames get `fill`
std::uint8_t fill = 0;
bool from_stream = false;
std::optional<std::int32_t> stream_ended_in;

}  // namespace

void open_side_data(const char* name) {
    side_name = name;
    const int fd = open_for_reading(name);
    start_input(side_input, fd);
    side_open = fd >= 0;
    if (!side_open) {
        if (errno == EINTR && interrupt_received() != 0)
            return;  // waited for a FIFO's writer; the run ends before its first frame
        report_failure(name, "cannot open", errno);
        side_data_ended = true;
    }
}

void open_side_data_stream(int fd, std::uint8_t fill_byte) {
    from_stream = true;
    fill = fill_byte;
    start_input(side_input, fd);
}

void use_constant_side_data(std::uint8_t value) {
    fill = value;
    side_data_ended = true;
}

bool read_side_data(std::int32_t frame_number, SideBlock& block) {
    if (side_data_ended) {
        std::memset(block.data(), fill, SIDE_DATA_SIZE);
        return true;
    }
    const std::size_t got = take_bytes(side_input, block.data(), SIDE_DATA_SIZE);
    if (got == SIDE_DATA_SIZE)
        return true;
    if (side_input.state == InputState::interrupted)
        return false;
    std::memset(block.data() + got, fill, SIDE_DATA_SIZE - got);
    side_data_ended = true;
    if (from_stream) {
        stream_ended_in = frame_number;
        return true;
    }
    if (side_input.state == InputState::failed) {
        report_failure(side_name, "cannot read", side_input.error);
        return true;
    }
    const long long total = static_cast<long long>(frame_number) * static_cast<long long>(SIDE_DATA_SIZE) +
                            static_cast<long long>(got);
    std::string what = "too short: ends after " + std::to_string(total) + " bytes, in frame " +
                       std::to_string(frame_number) + "; side data from there on is zero";
    report_failure(side_name, what.c_str());
    return true;
}

std::optional<std::int32_t> side_data_ended_in() { return stream_ended_in; }

std::optional<std::string> side_data_refusal(const FileIdentity& frame) {
    if (side_open && frame.regular && same_file(frame, identify_descriptor(side_input.fd)))
        return "is also the side-data file";
    return std::nullopt;
}

void close_side_data() {
    if (!side_open)
        return;
    if (!close_file(side_input.fd))
        report_failure(side_name, "cannot close", errno);
    side_open = false;
}
