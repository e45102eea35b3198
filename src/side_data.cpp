// Reading the side data through one buffered stream for the whole run.
#include "side_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"

namespace {

std::FILE* side_stream = nullptr;
const char* side_name = "";
char side_stream_buffer[STREAM_BUFFER_SIZE];
bool side_data_ended = false;  // no more side data; later frames get zeros

}  // namespace

void open_side_data(const char* name) {
    side_name = name;
    side_stream = open_file(name, "rb");
    if (side_stream == nullptr) {
        report_failure(name, "cannot open", errno);
        side_data_ended = true;
        return;
    }
    std::setvbuf(side_stream, side_stream_buffer, _IOFBF, STREAM_BUFFER_SIZE);
}

void read_side_data(std::int32_t frame_number, SideBlock& block) {
    if (side_data_ended) {
        std::memset(block.data(), 0, SIDE_DATA_SIZE);
        return;
    }
    std::size_t got = std::fread(block.data(), 1, SIDE_DATA_SIZE, side_stream);
    if (got == SIDE_DATA_SIZE)
        return;
    std::memset(block.data() + got, 0, SIDE_DATA_SIZE - got);
    side_data_ended = true;
    if (std::ferror(side_stream)) {
        report_failure(side_name, "cannot read", errno);
        return;
    }
    const long long total = static_cast<long long>(frame_number) * static_cast<long long>(SIDE_DATA_SIZE) +
                            static_cast<long long>(got);
    std::string what = "too short: ends after " + std::to_string(total) + " bytes, in frame " +
                       std::to_string(frame_number) + "; side data from there on is zero";
    report_failure(side_name, what.c_str());
}

FileIdentity side_data_identity() {
    return side_stream != nullptr ? identify_stream(side_stream) : FileIdentity{};
}

void close_side_data() {
    if (side_stream == nullptr)
        return;
    if (std::fclose(side_stream) != 0)
        report_failure(side_name, "cannot close", errno);
    side_stream = nullptr;
}
