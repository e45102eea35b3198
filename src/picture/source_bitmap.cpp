// The bitmap stream lives for the whole run and has a file open only within
// one frame.  Unlike a sticky stream state, every frame starts afresh: one
// bad bitmap spoils its own frame and no other.
#include "picture/source_bitmap.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "console.h"

namespace fs = std::filesystem;

namespace {

constexpr char BITMAP_SUFFIX[] = ".bmp";

std::FILE* bitmap_stream = nullptr;
std::string bitmap_name;  // grows once to the longest name, then reused
FileIdentity refused_file;  // the frame file, once it is known
BitmapBuffer refused_file_start;  // its first bytes, as written so far
std::size_t refused_file_start_known = 0;

// Whether the bitmap just opened is the refused file.  Telling costs a
// system call, so a whole bitmap is only asked about when its bytes are the
// ones that file begins with, which it must be if it is that file.
bool is_refused_file(const BitmapBuffer& bitmap, std::size_t got) {
    if (!refused_file.known)
        return false;
    if (got == bitmap.size() &&
        (refused_file_start_known < bitmap.size() ||
         std::memcmp(bitmap.data(), refused_file_start.data(), bitmap.size()) != 0))
        return false;
    return same_file(identify_stream(bitmap_stream), refused_file);
}

void name_bitmap(const char* prefix, std::int32_t frame_number) {
    char digits[std::numeric_limits<std::int32_t>::digits10 + 2];
    char* end = std::to_chars(std::begin(digits), std::end(digits), frame_number).ptr;
    bitmap_name.assign(prefix).append(digits, end).append(BITMAP_SUFFIX);
}

// The frame number that a file name in the bitmaps' folder stands for
// (base + digits + ".bmp", the digits as framepack writes them), or -1.
std::int64_t frame_number_in_name(const std::string& name, const std::string& base) {
    const std::size_t suffix = sizeof BITMAP_SUFFIX - 1;
    if (name.size() <= base.size() + suffix || name.compare(0, base.size(), base) != 0 ||
        name.compare(name.size() - suffix, suffix, BITMAP_SUFFIX) != 0)
        return -1;
    const char* first = name.data() + base.size();
    const char* last = name.data() + name.size() - suffix;
    if (*first == '0' && last - first > 1)
        return -1;  // frame 7 is never read as "07"
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && *first != '-' ? value : -1;
}

}  // namespace

bool read_source_bitmap(const char* prefix, std::int32_t frame_number, BitmapBuffer& bitmap) {
    name_bitmap(prefix, frame_number);
    bitmap_stream = open_file(bitmap_name.c_str(), "rb");
    if (bitmap_stream == nullptr) {
        report_failure(bitmap_name.c_str(), "cannot open", errno);
        return false;
    }
    // Unbuffered: the one read below goes straight into the bitmap buffer,
    // and no bytes beyond the bitmap are read.
    std::setvbuf(bitmap_stream, nullptr, _IONBF, 0);
    std::size_t got = std::fread(bitmap.data(), 1, bitmap.size(), bitmap_stream);
    // A link to the frame file made under some unrelated name, or during the
    // run, is only seen here.
    if (is_refused_file(bitmap, got)) {
        report_failure(bitmap_name.c_str(), "is the frame file");
        return false;
    }
    if (got == bitmap.size())
        return true;
    if (std::ferror(bitmap_stream)) {
        report_failure(bitmap_name.c_str(), "cannot read", errno);
    } else {
        std::string what = "too short: " + std::to_string(got) + " of " +
                           std::to_string(BITMAP_SIZE) + " bytes";
        report_failure(bitmap_name.c_str(), what.c_str());
    }
    return false;
}

void close_source_bitmap() {
    if (bitmap_stream == nullptr)
        return;
    if (std::fclose(bitmap_stream) != 0)
        report_failure(bitmap_name.c_str(), "cannot close", errno);
    bitmap_stream = nullptr;
}

std::int64_t find_bitmap_that_is(const FileIdentity& file, const char* file_name,
                                 const char* prefix, std::int32_t last_frame) {
    if (!file.known || last_frame < 0)
        return -1;
    // The file's own name, resolved, against the bitmaps' folder: costs
    // nothing per frame, and covers "./", "..", and a symbolic link.
    std::error_code error;
    const fs::path file_path = fs::canonical(file_name, error);
    const fs::path prefix_path(prefix);
    const fs::path folder = prefix_path.parent_path().empty() ? fs::path(".") : prefix_path.parent_path();
    const fs::path bitmap_folder = fs::canonical(folder, error);
    if (!error && !file_path.empty() && file_path.parent_path() == bitmap_folder) {
        std::int64_t k = frame_number_in_name(file_path.filename().string(),
                                              prefix_path.filename().string());
        if (k >= 0 && k <= last_frame)
            return k;
    }
    // A file with other names may be a hard link among the bitmaps; only then
    // is each bitmap looked at.
    if (file.links > 1)
        for (std::int32_t k = 0;; ++k) {
            name_bitmap(prefix, k);
            if (same_file(identify_file(bitmap_name.c_str()), file))
                return k;
            if (k == last_frame)
                break;
        }
    return -1;
}

void refuse_bitmaps_that_are(const FileIdentity& file) {
    refused_file = file;
    refused_file_start_known = 0;
}

void note_refused_file_bytes(std::size_t offset, const std::uint8_t* bytes, std::size_t size) {
    if (offset != refused_file_start_known || offset >= refused_file_start.size())
        return;
    const std::size_t taken = std::min(size, refused_file_start.size() - offset);
    std::memcpy(refused_file_start.data() + offset, bytes, taken);
    refused_file_start_known += taken;
}
