// Packing one frame by comparison with threshold rows.  Every decision about
// thresholds and bit fields was settled when the rows were built, so the
// work is the same for every sample, with no branch and no lookup.
#include "picture/pack_picture.h"

#include "picture/level_tables.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Quantizes a half row by comparing each sample with the three thresholds
// that serve it, then packs the levels four to a byte.  The thresholds
// repeat every group, so sixteen samples take three vector comparisons; the
// scalar form does the same for the tail, and for builds without SSE2.
std::uint8_t pack_group(const std::uint8_t* samples, const std::uint8_t (*t)[HALF_ROW_SAMPLES]) {
    unsigned byte = 0;
    for (std::size_t p = 0; p < SAMPLES_PER_BYTE; ++p) {
        const unsigned level = (samples[p] >= t[0][p]) + (samples[p] >= t[1][p]) + (samples[p] >= t[2][p]);
        byte |= level << level_shift(p);
    }
    return static_cast<std::uint8_t>(byte);
}

#if defined(__SSE2__)
// Sixteen samples: each passed threshold adds its sample's weight (the
// level's lowest bit where it sits in the packed byte), so each 32-bit
// lane's bytes add up to the group's packed byte.
inline __m128i packed_lanes(const std::uint8_t* samples, const __m128i (&t)[SET_THRESHOLDS], __m128i weights) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
    __m128i sum = _mm_setzero_si128();
    for (const __m128i& threshold : t)  // s >= t where max(s, t) is s
        sum = _mm_add_epi8(sum, _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(s, threshold), s), weights));
    // The four bytes of a lane hold different bits: or them into the lowest.
    sum = _mm_or_si128(sum, _mm_srli_epi32(sum, 16));
    sum = _mm_or_si128(sum, _mm_srli_epi32(sum, 8));
    return _mm_and_si128(sum, _mm_set1_epi32(0xFF));
}
#endif

void pack_half_row_by_thresholds(const std::uint8_t* samples, std::uint8_t* out,
                                 const std::uint8_t (*t)[HALF_ROW_SAMPLES]) {
    std::size_t g = 0;
#if defined(__SSE2__)
    constexpr std::size_t LANE_GROUPS = 16 / SAMPLES_PER_BYTE;  // groups in a vector
    const __m128i thresholds[SET_THRESHOLDS] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(t[0])),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(t[1])),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(t[2]))};
    const __m128i weights = _mm_set1_epi32(static_cast<int>(1u << level_shift(0) | 1u << (8 + level_shift(1)) |
                                                            1u << (16 + level_shift(2)) | 1u << (24 + level_shift(3))));
    const auto lanes = [&](std::size_t group) {
        return packed_lanes(samples + group * SAMPLES_PER_BYTE, thresholds, weights);
    };
    for (; g + 4 * LANE_GROUPS <= HALF_ROW_GROUPS; g += 4 * LANE_GROUPS) {
        const __m128i low = _mm_packs_epi32(lanes(g), lanes(g + LANE_GROUPS));
        const __m128i high = _mm_packs_epi32(lanes(g + 2 * LANE_GROUPS), lanes(g + 3 * LANE_GROUPS));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g), _mm_packus_epi16(low, high));
    }
    for (; g + LANE_GROUPS <= HALF_ROW_GROUPS; g += LANE_GROUPS) {
        const __m128i packed = lanes(g);
        const int four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(packed, packed), packed));
        std::memcpy(out + g, &four, LANE_GROUPS);
    }
#endif
    for (; g < HALF_ROW_GROUPS; ++g)
        out[g] = pack_group(samples + g * SAMPLES_PER_BYTE, t);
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
        pack_half_row_by_thresholds(row, out, tables.threshold_rows[0]);
        pack_half_row_by_thresholds(row + HALF_ROW_SAMPLES, out + HALF_ROW_GROUPS, tables.threshold_rows[1]);
    }
}

void pack_picture_by_sample(const BitmapBuffer& bitmap, PictureBlock& picture) {
    const LevelTables& tables = level_tables();
    for (std::size_t y = 0; y < PACKED_ROWS; ++y) {
        const std::uint8_t* row = bitmap.data() + BITMAP_HEADER_SIZE + y * ROW_SAMPLES;
        std::uint8_t* out = picture.data() + y * PACKED_ROW_SIZE;
        pack_half_row_by_sample(row, out, &tables.by_sample[0]);
        pack_half_row_by_sample(row + HALF_ROW_SAMPLES, out + HALF_ROW_GROUPS, &tables.by_sample[4]);
    }
}
