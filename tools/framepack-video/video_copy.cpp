// Copying a piped video to a file, with its status line and its failures.
#include "video_copy.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "status_text.h"

namespace {

constexpr auto COPY_STATUS_EVERY = std::chrono::milliseconds(250);
constexpr std::size_t MP4_BOX_HEADER = 8;
constexpr std::size_t MP4_LARGE_BOX_HEADER = 16;

std::uint64_t big_endian(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Where the copy goes: beside the frame file, where its records go too; a
// frame file written in place (a device such as /dev/null, a FIFO) has no
// folder of its own to fill, so the system's temporary folder then.
// Returns a name in that folder, and says where it is in `place`.
std::string copy_beside(const char* frame_file, std::string& place) {
    if (!written_in_place(frame_file)) {
        place = "beside " + std::string(frame_file);
        return final_name_of(frame_file);
    }
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error)
        temporary = ".";
    place = "in " + temporary.string();
    return (temporary / "video").string();
}

}  // namespace

bool mp4_index_at_end(const std::uint8_t* start, std::size_t size) {
    if (size < MP4_BOX_HEADER || std::memcmp(start + 4, "ftyp", 4) != 0)
        return false;
    // The top-level boxes in order, as far as the bytes go.
    std::uint64_t at = 0;
    while (at + MP4_BOX_HEADER <= size) {
        const std::uint8_t* box = start + at;
        std::uint64_t length = big_endian(box, 4);
        if (std::memcmp(box + 4, "moov", 4) == 0)
            return false;
        if (std::memcmp(box + 4, "mdat", 4) == 0)
            return true;
        if (length == 1 && at + MP4_LARGE_BOX_HEADER <= size)
            length = big_endian(box + MP4_BOX_HEADER, 8);
        if (length < MP4_BOX_HEADER)
            return false;  // to the end of the file, or damaged
        at += length;
    }
    return false;
}

// Every byte of `from` into `out`, the status line showing the size
// copied; `start` keeps the first bytes, for what to advise.  A failure
// to read is reported; one to write leaves its errno in `error`.
CopyEnd VideoCopy::copy_all(int from, int out, const char* video_name, std::vector<std::uint8_t>& start, int& error) {
    std::vector<std::uint8_t> buffer(INPUT_BUFFER_SIZE);
    auto next_status = std::chrono::steady_clock::now();
    for (;;) {
        const long long got = read_some(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR && interrupt_received() == 0)
            continue;
        if (got < 0 && errno == EINTR)
            return CopyEnd::interrupted;
        if (got < 0) {
            report_failure(video_name, "cannot read", errno);
            return CopyEnd::failed;
        }
        if (got == 0)
            break;
        const auto count = static_cast<std::size_t>(got);
        if (start.size() < INPUT_BUFFER_SIZE)
            start.insert(start.end(), buffer.begin(),
                         buffer.begin() + static_cast<long>(std::min(count, INPUT_BUFFER_SIZE - start.size())));
        if (!write_fully(out, buffer.data(), count, WhenInterrupted::give_up)) {
            error = errno;
            return interrupt_received() != 0 ? CopyEnd::interrupted : CopyEnd::failed;
        }
        size_ += count;
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_status) {
            show_status("copying the piped video: " + megabytes_text(size_));
            next_status = now + COPY_STATUS_EVERY;
        }
    }
    // The line left at the size copied, not at its last drawing.
    show_status("copying the piped video: " + megabytes_text(size_));
    return CopyEnd::made;
}

CopyEnd VideoCopy::make(int fd, const char* video_name, const char* frame_file) {
    FileDescriptor out = file_.create(copy_beside(frame_file, place_));
    if (!out.is_open()) {
        report_failure(video_name, ("cannot make a copy of the piped video " + place_).c_str(), errno);
        return CopyEnd::failed;
    }
    if (auto open_name = name_of_open_file(out.get())) {
        file_.drop_name();
        open_name_ = *open_name;
    }
    std::vector<std::uint8_t> start;
    int error = 0;
    CopyEnd end = copy_all(fd, out.get(), video_name, start, error);
    if (unnamed() && end == CopyEnd::made) {
        kept_ = std::move(out);  // the copy itself: closed, it would be gone
    } else {
        if (!out.close() && end == CopyEnd::made) {
            error = errno;
            end = CopyEnd::failed;
        }
        open_name_.clear();
    }
    if (error != 0 && end == CopyEnd::failed) {
        const std::string what = "cannot copy the piped video " + place_ + " (" +
                                 megabytes_text(size_) + " copied): " + std::strerror(error) +
                                 (mp4_index_at_end(start.data(), start.size())
                                      ? "; the MP4's index is at its end: give the file's name, or remux it with "
                                        "-movflags +faststart"
                                      : "; give the video's file name instead");
        report_failure(video_name, what.c_str());
    }
    if (end == CopyEnd::made && size_ == 0) {
        report_failure(video_name, "the piped video is empty");
        end = CopyEnd::failed;
    }
    if (end != CopyEnd::made)
        file_.discard();
    return end;
}
