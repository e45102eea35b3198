// Show that the advice for a piped MP4 that cannot be copied reads the
// file's top-level boxes as they are: the index (moov) before or after the
// data (mdat), past boxes whose length is written in 64 bits, and nothing
// from a file that is no MP4 or whose boxes run out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "video_copy.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_big_endian(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A box of `body` bytes, its length in 32 bits, or in 64 (length field 1).
Bytes box(const char* type, std::size_t body, bool large = false) {
    Bytes out;
    put_big_endian(out, large ? 1 : 8 + body, 4);
    out.insert(out.end(), type, type + 4);
    if (large)
        put_big_endian(out, 16 + body, 8);
    out.insert(out.end(), body, 0);
    return out;
}

Bytes joined(const std::vector<Bytes>& boxes) {
    Bytes out;
    for (const Bytes& b : boxes)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST(VideoCopy, TellsAnMp4WhoseIndexComesAfterItsData) {
    const struct {
        const char* what;
        Bytes file;
        bool index_at_end;
    } cases[] = {
        {"index first, as a download has it", joined({box("ftyp", 16), box("moov", 100), box("mdat", 1000)}), false},
        {"index at the end, as a camera writes it", joined({box("ftyp", 16), box("mdat", 1000), box("moov", 100)}), true},
        {"data after a box whose length is in 64 bits",
         joined({box("ftyp", 16), box("free", 40, true), box("mdat", 1000), box("moov", 100)}), true},
        {"index after a box whose length is in 64 bits",
         joined({box("ftyp", 16), box("free", 40, true), box("moov", 100), box("mdat", 1000)}), false},
        {"no MP4: no ftyp first", joined({box("mdat", 1000), box("moov", 100)}), false},
        {"boxes that run out before either", joined({box("ftyp", 16), box("free", 10)}), false},
        {"a damaged length", joined({box("ftyp", 16), Bytes{0, 0, 0, 3, 'x', 'x', 'x', 'x'}, box("mdat", 100)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mp4_index_at_end(c.file.data(), c.file.size()), c.index_at_end);
    }
}

}  // namespace
