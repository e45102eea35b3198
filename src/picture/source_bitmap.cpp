// A bitmap is read straight into the bitmap buffer with the platform's own
// read, and only one file is open at a time.  Unlike a sticky stream
// state, every frame starts afresh: one bad bitmap spoils its own frame and
// no other.
#include "picture/source_bitmap.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/console.h"
#include "frame_file.h"
#include "platform/input_file.h"
#include "platform/files.h"
#include "platform/file_identity.h"
#include "platform/signals.h"

namespace fs = std::filesystem;

namespace {

constexpr char BITMAP_SUFFIX[] = ".bmp";

int bitmap_fd = -1;
std::string bitmap_name;  // grows once to the longest name, then reused

// Whether the bitmap just read is the frame file.  Telling costs a system
// call, so a whole bitmap is only asked about when its bytes are the ones
// the frame file begins with, which they must be if it is that file.
bool is_the_frame_file(const BitmapBuffer& bitmap, std::size_t got) {
    const FileIdentity frame = frame_file_identity();
    if (!frame.known || (got == bitmap.size() && !frame_file_begins_with(bitmap.data(), got)))
        return false;
    return same_file(identify_descriptor(bitmap_fd), frame);
}

void name_bitmap(const char* prefix, std::int32_t frame_number) {
    char digits[std::numeric_limits<std::int32_t>::digits10 + 2];
    char* end = std::to_chars(std::begin(digits), std::end(digits), frame_number).ptr;
    bitmap_name.assign(prefix).append(digits, end).append(BITMAP_SUFFIX);
}

// The frame number that a file name in the bitmaps' folder stands for
// (base + digits + ".bmp", the digits as framepack writes them), or none.
std::optional<std::int32_t> frame_number_in_name(const std::string& name, const std::string& base) {
    const std::size_t suffix = sizeof BITMAP_SUFFIX - 1;
    if (name.size() <= base.size() + suffix || !same_name(name.substr(0, base.size()), base) ||
        !same_name(name.substr(name.size() - suffix), BITMAP_SUFFIX))
        return std::nullopt;
    const char* first = name.data() + base.size();
    const char* last = name.data() + name.size() - suffix;
    if (*first == '0' && last - first > 1)
        return std::nullopt;  // frame 7 is never read as "07"
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || *first == '-')
        return std::nullopt;
    return value;
}

}  // namespace

FrameRead read_source_bitmap(const char* prefix, std::int32_t frame_number, BitmapBuffer& bitmap) {
    name_bitmap(prefix, frame_number);
    bitmap_fd = open_for_reading(bitmap_name.c_str());
    if (bitmap_fd < 0) {
        if (errno == EINTR && interrupt_received() != 0)
            return FrameRead::interrupted;  // a FIFO whose writer never came
        report_failure(bitmap_name.c_str(), "cannot open", errno);
        return FrameRead::unusable;
    }
    std::size_t got = 0;
    int error = 0;
    const InputState state = read_fully(bitmap_fd, bitmap.data(), bitmap.size(), got, error);
    if (state == InputState::interrupted)
        return FrameRead::interrupted;
    // A link to the frame file made under some unrelated name, or during the
    // run, is only seen here.
    if (is_the_frame_file(bitmap, got)) {
        report_failure(bitmap_name.c_str(), "is the frame file");
        return FrameRead::unusable;
    }
    if (got == bitmap.size())
        return FrameRead::whole;
    if (state == InputState::failed) {
        report_failure(bitmap_name.c_str(), "cannot read", error);
    } else {
        std::string what = "too short: " + std::to_string(got) + " of " +
                           std::to_string(BITMAP_SIZE) + " bytes";
        report_failure(bitmap_name.c_str(), what.c_str());
    }
    return FrameRead::unusable;
}

void close_source_bitmap() {
    if (bitmap_fd < 0)
        return;
    if (!close_file(bitmap_fd))
        report_failure(bitmap_name.c_str(), "cannot close", errno);
    bitmap_fd = -1;
}

std::optional<std::string> bitmap_refusal(const FileIdentity& frame, const char* frame_name,
                                          const char* prefix, std::int32_t last_frame) {
    if (!frame.regular || last_frame < 0)
        return std::nullopt;
    const auto refusal = [](std::int32_t k) { return "is also the bitmap of frame " + std::to_string(k); };
    // The file's own name, resolved, against the bitmaps' folder: a quick
    // first look, which covers "./", ".." and a symbolic link.
    std::error_code error;
    const fs::path frame_path = fs::canonical(frame_name, error);
    const fs::path prefix_path(prefix);
    const std::string base = prefix_path.filename().string();
    const fs::path folder = prefix_path.parent_path().empty() ? fs::path(".") : prefix_path.parent_path();
    const fs::path bitmap_folder = fs::canonical(folder, error);
    if (!error && !frame_path.empty() && frame_path.parent_path() == bitmap_folder) {
        const auto k = frame_number_in_name(frame_path.filename().string(), base);
        if (k && *k <= last_frame)
            return refusal(*k);
    }
    // Then by identity, every bitmap of the run that exists: the frame file
    // may be one under a name that no text comparison sees (a hard link, a
    // bind mount, another case or a short name on Windows).  A bitmap made
    // during the run is caught when it is read.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto k = frame_number_in_name(entry->path().filename().string(), base);
        if (k && *k <= last_frame && names_file(entry->path().string().c_str(), frame))
            return refusal(*k);
    }
    return std::nullopt;
}
