// A bitmap is read straight into the bitmap buffer with the platform's own
// read, and only one file is open at a time.  Unlike a sticky stream
// state, every frame starts afresh: one bad bitmap spoils its own frame and
// no other.
#include "picture/bitmap_series.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/input_file.h"
#include "platform/files.h"
#include "platform/file_identity.h"
#include "platform/signals.h"

namespace fs = std::filesystem;

namespace {

constexpr char BITMAP_SUFFIX[] = ".bmp";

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

// Whether the bitmap just read is the frame file.  Telling costs a system
// call, so a whole bitmap is only asked about when its bytes are the ones
// the frame file begins with, which they must be if it is that file.
bool BitmapSeries::is_the_frame_file(const BitmapBuffer& bitmap, std::size_t got,
                                     const FrameFileStart& frame_file) const {
    const FileIdentity& frame = frame_file.identity();
    if (!frame.known || (got == bitmap.size() && !frame_file.begins_with(bitmap.data(), got)))
        return false;
    return same_file(identify_descriptor(bitmap_.get()), frame);
}

void BitmapSeries::name_bitmap(std::int32_t frame_number) {
    char digits[std::numeric_limits<std::int32_t>::digits10 + 2];
    char* end = std::to_chars(std::begin(digits), std::end(digits), frame_number).ptr;
    name_.assign(prefix_).append(digits, end).append(BITMAP_SUFFIX);
}

Result<FrameRead> BitmapSeries::read_source_bitmap(std::int32_t frame_number, BitmapBuffer& bitmap,
                                                   const FrameFileStart& frame_file) {
    name_bitmap(frame_number);
    bitmap_ = FileDescriptor(open_for_reading(name_.c_str()));
    if (!bitmap_.is_open()) {
        if (errno == EINTR && interrupt_received() != 0)
            return FrameRead::interrupted;  // an open a signal cut short
        return {FrameRead::unusable, Failure{name_, "cannot open", errno}};
    }
    std::size_t got = 0;
    int error = 0;
    const InputState state = read_fully(bitmap_.get(), bitmap.data(), bitmap.size(), got, error);
    if (state == InputState::interrupted)
        return FrameRead::interrupted;
    // A link to the frame file made under some unrelated name, or during the
    // run, is only seen here.
    if (is_the_frame_file(bitmap, got, frame_file)) {
        return {FrameRead::unusable, Failure{name_, "is the frame file"}};
    }
    if (got == bitmap.size())
        return FrameRead::whole;
    if (state == InputState::failed)
        return {FrameRead::unusable, Failure{name_, "cannot read", error}};
    return {FrameRead::unusable,
            Failure{name_, "too short: " + std::to_string(got) + " of " + std::to_string(BITMAP_SIZE) + " bytes"}};
}

std::optional<Failure> BitmapSeries::close_source_bitmap() {
    if (!bitmap_.close())
        return Failure{name_, "cannot close", errno};
    return std::nullopt;
}

std::optional<std::string> BitmapSeries::refusal(const FileIdentity& frame, const char* frame_name) const {
    if (!frame.regular || last_frame_ < 0)
        return std::nullopt;
    const auto refusal = [](std::int32_t k) { return "is also the bitmap of frame " + std::to_string(k); };
    // The file's own name, resolved, against the bitmaps' folder: a quick
    // first look, which covers "./", ".." and a symbolic link.
    std::error_code error;
    const fs::path frame_path = fs::canonical(frame_name, error);
    const fs::path prefix_path(prefix_);
    const std::string base = prefix_path.filename().string();
    const fs::path folder = prefix_path.parent_path().empty() ? fs::path(".") : prefix_path.parent_path();
    const fs::path bitmap_folder = fs::canonical(folder, error);
    if (!error && !frame_path.empty() && frame_path.parent_path() == bitmap_folder) {
        const auto k = frame_number_in_name(frame_path.filename().string(), base);
        if (k && *k <= last_frame_)
            return refusal(*k);
    }
    // Then by identity, every bitmap of the run that exists: the frame file
    // may be one under a name that no text comparison sees (a hard link, a
    // bind mount, another case or a short name on Windows).  A bitmap made
    // during the run is caught when it is read.
    const auto is_a_bitmap = [&](const std::string& name) {
        const auto k = frame_number_in_name(name, base);
        return k && *k <= last_frame_;
    };
    if (const auto name = name_in_folder_of(folder.string(), frame, is_a_bitmap))
        return refusal(*frame_number_in_name(*name, base));
    return std::nullopt;
}
