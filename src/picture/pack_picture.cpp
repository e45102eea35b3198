// Packing one frame by comparison with threshold rows.  Every decision about
// thresholds and bit fields was settled when the rows were built, so the
// work is the same for every sample, with no branch and no lookup.  A row
// goes through the widest vector code the CPU runs: AVX2, built for that
// code alone and chosen at run time, or SSE2, which every x86-64 has.
#include "picture/pack_picture.h"

#include "picture/level_tables.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#define FRAMEPACK_PACK_AVX2 1
#include <immintrin.h>
#endif

namespace {

using ThresholdRows = std::uint8_t[SET_THRESHOLDS][ROW_SAMPLES];

#if !defined(__SSE2__)
// Quantizes a group of samples by comparing each with the three thresholds
// that serve it, then packs the levels four to a byte.
std::uint8_t pack_group(const std::uint8_t* samples, const ThresholdRows& t, std::size_t x) {
    unsigned byte = 0;
    for (std::size_t p = 0; p < SAMPLES_PER_BYTE; ++p) {
        const unsigned level = (samples[p] >= t[0][x + p]) + (samples[p] >= t[1][x + p]) + (samples[p] >= t[2][x + p]);
        byte |= level << level_shift(p);
    }
    return static_cast<std::uint8_t>(byte);
}

void pack_row_by_groups(const std::uint8_t* row, std::uint8_t* out, const ThresholdRows& t) {
    for (std::size_t x = 0; x < ROW_SAMPLES; x += SAMPLES_PER_BYTE)
        out[x / SAMPLES_PER_BYTE] = pack_group(row + x, t, x);
}
#endif

#if defined(__SSE2__)
// Sixteen samples: each passed threshold adds its sample's weight (the
// level's lowest bit where it sits in the packed byte), so each 32-bit
// lane's bytes add up to the group's packed byte.
inline __m128i packed_lanes(const std::uint8_t* samples, const ThresholdRows& t, std::size_t x, __m128i weights) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x));
    __m128i sum = _mm_setzero_si128();
    for (const auto& row : t) {  // s >= t where max(s, t) is s
        const __m128i threshold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        sum = _mm_add_epi8(sum, _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(s, threshold), s), weights));
    }
    // The four bytes of a lane hold different bits: or them into the lowest.
    sum = _mm_or_si128(sum, _mm_srli_epi32(sum, 16));
    sum = _mm_or_si128(sum, _mm_srli_epi32(sum, 8));
    return _mm_and_si128(sum, _mm_set1_epi32(0xFF));
}

constexpr std::size_t SSE_SAMPLES = 16;
static_assert(ROW_SAMPLES % SSE_SAMPLES == 0, "a row is whole vectors of sixteen");

void pack_row_sse2(const std::uint8_t* row, std::uint8_t* out, const ThresholdRows& t) {
    const __m128i weights = _mm_set1_epi32(static_cast<int>(1u << level_shift(0) | 1u << (8 + level_shift(1)) |
                                                            1u << (16 + level_shift(2)) | 1u << (24 + level_shift(3))));
    std::size_t x = 0;
    for (; x + 4 * SSE_SAMPLES <= ROW_SAMPLES; x += 4 * SSE_SAMPLES) {
        const __m128i low = _mm_packs_epi32(packed_lanes(row, t, x, weights), packed_lanes(row, t, x + SSE_SAMPLES, weights));
        const __m128i high = _mm_packs_epi32(packed_lanes(row, t, x + 2 * SSE_SAMPLES, weights),
                                             packed_lanes(row, t, x + 3 * SSE_SAMPLES, weights));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x / SAMPLES_PER_BYTE), _mm_packus_epi16(low, high));
    }
    for (; x < ROW_SAMPLES; x += SSE_SAMPLES) {
        const __m128i packed = packed_lanes(row, t, x, weights);
        const int four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(packed, packed), packed));
        std::memcpy(out + x / SAMPLES_PER_BYTE, &four, SSE_SAMPLES / SAMPLES_PER_BYTE);
    }
}
#endif

#if defined(FRAMEPACK_PACK_AVX2)
#define AVX2_CODE __attribute__((target("avx2")))

constexpr std::size_t AVX_SAMPLES = 32;

// Each sample's level, 0 to 3, in its byte: a passed threshold subtracts
// the comparison's -1.
AVX2_CODE inline __m256i levels_of(const std::uint8_t* row, const ThresholdRows& t, std::size_t x) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    __m256i levels = _mm256_setzero_si256();
    for (const auto& thresholds : t) {
        const __m256i threshold = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thresholds + x));
        levels = _mm256_sub_epi8(levels, _mm256_cmpeq_epi8(_mm256_max_epu8(s, threshold), s));
    }
    return levels;
}

// Four levels to a byte, each group's in the lowest byte of its 32-bit lane:
// pairs as 4 a + b, then pairs of pairs as 16 ab + cd, the first sample
// highest.
AVX2_CODE inline __m256i packed_groups(__m256i levels) {
    static_assert(level_shift(0) == 6 && level_shift(1) == 4, "the first sample in the highest bits");
    const __m256i pairs = _mm256_maddubs_epi16(levels, _mm256_set1_epi16(0x0104));
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010010));
}

AVX2_CODE void pack_row_avx2(const std::uint8_t* row, std::uint8_t* out, const ThresholdRows& t) {
    // packs work within each 128-bit half: the permutation puts the
    // groups back in order.
    const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::size_t x = 0;
    for (; x + 4 * AVX_SAMPLES <= ROW_SAMPLES; x += 4 * AVX_SAMPLES) {
        const __m256i low = _mm256_packs_epi32(packed_groups(levels_of(row, t, x)),
                                               packed_groups(levels_of(row, t, x + AVX_SAMPLES)));
        const __m256i high = _mm256_packs_epi32(packed_groups(levels_of(row, t, x + 2 * AVX_SAMPLES)),
                                                packed_groups(levels_of(row, t, x + 3 * AVX_SAMPLES)));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), in_order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x / SAMPLES_PER_BYTE), bytes);
    }
    for (; x + AVX_SAMPLES <= ROW_SAMPLES; x += AVX_SAMPLES) {
        const __m256i groups = packed_groups(levels_of(row, t, x));
        const __m256i narrow = _mm256_packus_epi16(_mm256_packs_epi32(groups, groups), groups);
        const __m128i eight = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(narrow, in_order));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x / SAMPLES_PER_BYTE), eight);
    }
    // The rest of the row, sixteen at a time, in this code's own
    // instructions: calling the SSE2 code's sixteen here made a frame 7 %
    // slower.
    for (; x < ROW_SAMPLES; x += SSE_SAMPLES) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        __m128i levels = _mm_setzero_si128();
        for (const auto& thresholds : t) {
            const __m128i threshold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + x));
            levels = _mm_sub_epi8(levels, _mm_cmpeq_epi8(_mm_max_epu8(s, threshold), s));
        }
        const __m128i groups = _mm_madd_epi16(_mm_maddubs_epi16(levels, _mm_set1_epi16(0x0104)), _mm_set1_epi32(0x00010010));
        const int four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(groups, groups), groups));
        std::memcpy(out + x / SAMPLES_PER_BYTE, &four, SSE_SAMPLES / SAMPLES_PER_BYTE);
    }
}

bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

using RowPacker = void (*)(const std::uint8_t* row, std::uint8_t* out, const ThresholdRows& t);

RowPacker row_packer(PackingCode code) {
#if defined(FRAMEPACK_PACK_AVX2)
    static const bool avx2 = cpu_has_avx2();
    if (code == PackingCode::widest && avx2)
        return pack_row_avx2;
#endif
    (void)code;
#if defined(__SSE2__)
    return pack_row_sse2;
#else
    return pack_row_by_groups;
#endif
}

// The same a sample at a time from the eight level tables.
void pack_half_row_by_sample(const std::uint8_t* samples, std::uint8_t* out,
                             const std::uint8_t (*t)[SAMPLE_VALUES]) {
    for (std::size_t g = 0; g < HALF_ROW_GROUPS; ++g, samples += SAMPLES_PER_BYTE)
        out[g] = static_cast<std::uint8_t>(t[0][samples[0]] + t[1][samples[1]] +
                                           t[2][samples[2]] + t[3][samples[3]]);
}

}  // namespace

void pack_picture_with(PackingCode code, const BitmapBuffer& bitmap, PictureBlock& picture) {
    const LevelTables& tables = level_tables();
    const RowPacker pack_row = row_packer(code);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        pack_row(bitmap.data() + BITMAP_HEADER_SIZE + y * ROW_SAMPLES, picture.data() + y * PACKED_ROW_SIZE,
                 tables.threshold_rows);
}

void pack_picture(const BitmapBuffer& bitmap, PictureBlock& picture) {
    pack_picture_with(PackingCode::widest, bitmap, picture);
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
