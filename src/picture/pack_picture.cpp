// Packing one frame by table lookup.  Every decision about thresholds and
// bit fields was settled when the tables were built, so the work per packed
// byte is two pair-table lookups and an add, with no comparison or branch.
#include "picture/pack_picture.h"

#include "picture/level_tables.h"

namespace {

unsigned pair_index(const std::uint8_t* samples) { return samples[0] | samples[1] << 8; }

// Packs HALF_ROW_GROUPS groups of four samples with pair tables t[0..1].
void pack_half_row(const std::uint8_t* samples, std::uint8_t* out,
                   const std::uint8_t (*t)[PAIR_VALUES]) {
    // Unrolled in full: loop upkeep would otherwise be a third of the work.
#pragma GCC unroll 38
    for (std::size_t g = 0; g < HALF_ROW_GROUPS; ++g, samples += SAMPLES_PER_BYTE)
        out[g] = static_cast<std::uint8_t>(t[0][pair_index(samples)] + t[1][pair_index(samples + 2)]);
}

// The same a sample at a time from the eight level tables.
void pack_half_row_by_sample(const std::uint8_t* samples, std::uint8_t* out,
                             const std::uint8_t (*t)[SAMPLE_VALUES]) {
    for (std::size_t g = 0; g < HALF_ROW_GROUPS; ++g, samples += SAMPLES_PER_BYTE)
        out[g] = static_cast<std::uint8_t>(t[0][samples[0]] + t[1][samples[1]] +
                                           t[2][samples[2]] + t[3][samples[3]]);
}

}  // namespace

void pack_picture(const BitmapBuffer& bitmap, PictureBlock& picture) {
    const LevelTables& tables = level_tables();
    for (std::size_t y = 0; y < PACKED_ROWS; ++y) {
        const std::uint8_t* row = bitmap.data() + BITMAP_HEADER_SIZE + y * ROW_SAMPLES;
        std::uint8_t* out = picture.data() + y * PACKED_ROW_SIZE;
        pack_half_row(row, out, &tables.by_pair[0]);
        pack_half_row(row + ROW_SAMPLES / 2, out + HALF_ROW_GROUPS, &tables.by_pair[2]);
    }
}

void pack_picture_by_sample(const BitmapBuffer& bitmap, PictureBlock& picture) {
    const LevelTables& tables = level_tables();
    for (std::size_t y = 0; y < PACKED_ROWS; ++y) {
        const std::uint8_t* row = bitmap.data() + BITMAP_HEADER_SIZE + y * ROW_SAMPLES;
        std::uint8_t* out = picture.data() + y * PACKED_ROW_SIZE;
        pack_half_row_by_sample(row, out, &tables.by_sample[0]);
        pack_half_row_by_sample(row + ROW_SAMPLES / 2, out + HALF_ROW_GROUPS, &tables.by_sample[4]);
    }
}
