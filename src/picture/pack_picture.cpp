// Packing one frame: four lookups per packed byte, added.  Every decision
// about thresholds and bit fields was settled when the tables were built, so
// the per-sample work is a lookup and an add, with no branch.
#include "picture/pack_picture.h"

#include "picture/level_tables.h"

namespace {

// Packs HALF_ROW_GROUPS groups of four samples with tables t[0..3].
void pack_half_row(const std::uint8_t* samples, std::uint8_t* out,
                   const std::uint8_t (*t)[SAMPLE_VALUES]) {
    for (std::size_t g = 0; g < HALF_ROW_GROUPS; ++g, samples += SAMPLES_PER_BYTE)
        out[g] = static_cast<std::uint8_t>(t[0][samples[0]] + t[1][samples[1]] +
                                           t[2][samples[2]] + t[3][samples[3]]);
}

}  // namespace

void pack_picture(const BitmapBuffer& bitmap, PictureBlock& picture) {
    const std::uint8_t(*left_tables)[SAMPLE_VALUES] = &level_tables[0];
    const std::uint8_t(*right_tables)[SAMPLE_VALUES] = &level_tables[4];
    for (std::size_t y = 0; y < PACKED_ROWS; ++y) {
        const std::uint8_t* row = bitmap.data() + BITMAP_HEADER_SIZE + y * ROW_SAMPLES;
        std::uint8_t* out = picture.data() + y * PACKED_ROW_SIZE;
        pack_half_row(row, out, left_tables);
        pack_half_row(row + ROW_SAMPLES / 2, out + HALF_ROW_GROUPS, right_tables);
    }
}
