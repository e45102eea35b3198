// The bitmap stream lives for the whole run and has a file open only within
// one frame.  Unlike a sticky stream state, every frame starts afresh: one
// bad bitmap spoils its own frame and no other.
#include "picture/source_bitmap.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "console.h"
#include "platform.h"

namespace {

BitmapBuffer buffer;
std::FILE* bitmap_stream = nullptr;
std::string bitmap_name;  // grows once to the longest name, then reused

}  // namespace

const BitmapBuffer& bitmap_buffer() { return buffer; }

bool read_source_bitmap(const char* prefix, const char* frame_number_text) {
    bitmap_name.assign(prefix).append(frame_number_text).append(".bmp");
    bitmap_stream = open_file(bitmap_name.c_str(), "rb");
    if (bitmap_stream == nullptr) {
        report_failure(bitmap_name.c_str(), "cannot open", errno);
        return false;
    }
    // Unbuffered: the one read below goes straight into the bitmap buffer,
    // and no bytes beyond the bitmap are read.
    std::setvbuf(bitmap_stream, nullptr, _IONBF, 0);
    std::size_t got = std::fread(buffer.data(), 1, buffer.size(), bitmap_stream);
    if (got == buffer.size())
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
