// Fuzzes the packer with arbitrary bitmap contents: every level must match
// the threshold sets written out here independently, the unused tail must
// stay zero, neither the header nor row 39 may change the picture, and the
// threshold rows must agree with the one-lookup-per-sample path.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame_format.h"
#include "picture/pack_picture.h"

namespace {

const std::uint8_t SET_A[3] = {76, 102, 229};
const std::uint8_t SET_B[3] = {25, 153, 178};
const std::uint8_t SET_C[3] = {51, 127, 204};

unsigned model_level(std::size_t x, std::uint8_t sample) {
    bool left = x < ROW_SAMPLES / 2, even = x % 2 == 0;
    const std::uint8_t* set = left ? (even ? SET_A : SET_B) : (even ? SET_C : SET_A);
    return (set[0] <= sample) + (set[1] <= sample) + (set[2] <= sample);
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BitmapBuffer bitmap{};
    std::memcpy(bitmap.data(), data, size < bitmap.size() ? size : bitmap.size());
    PictureBlock picture{};
    pack_picture(bitmap, picture);

    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            std::uint8_t sample = bitmap[BITMAP_HEADER_SIZE + y * ROW_SAMPLES + x];
            unsigned level = (picture[y * PACKED_ROW_SIZE + x / 4] >> (6 - 2 * (x % 4))) & 3;
            check(level == model_level(x, sample));
        }
    for (std::size_t i = PICTURE_USED_SIZE; i < PICTURE_BLOCK_SIZE; ++i)
        check(picture[i] == 0);

    BitmapBuffer changed = bitmap;
    for (std::size_t i = 0; i < BITMAP_HEADER_SIZE; ++i)
        changed[i] = static_cast<std::uint8_t>(~changed[i]);
    for (std::size_t i = BITMAP_HEADER_SIZE + PACKED_ROWS * ROW_SAMPLES; i < BITMAP_SIZE; ++i)
        changed[i] = static_cast<std::uint8_t>(changed[i] + 101);
    PictureBlock again{};
    pack_picture(changed, again);
    check(again == picture);

    PictureBlock by_sample{};
    pack_picture_by_sample(bitmap, by_sample);
    check(by_sample == picture);
    return 0;
}
