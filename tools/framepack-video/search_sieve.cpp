// The search's sieve in AVX2, built for that unit alone and chosen at run
// time, so that the program still runs on any x86-64.  Each lane weighs
// one sample as the pass does: its own change, then each swap the pass
// may make, the best below 0 or none.
#include "search_sieve.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define FRAMEPACK_SEARCH_SIEVE 1
#include <immintrin.h>
#endif

#ifdef FRAMEPACK_SEARCH_SIEVE

#define SIEVE_CODE __attribute__((target("avx2")))

namespace {

SIEVE_CODE inline __m256i bytes_at(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

SIEVE_CODE inline __m256i words_at(const std::uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

SIEVE_CODE inline __m256i ints_at(const std::int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// What a move from level `from` to `to` costs in holding still, for the
// holds `held`: its kind's cost, times (to != last) - (from != last).
SIEVE_CODE inline __m256i leaving(__m256i held, __m256i from, __m256i to, __m256i hold_costs) {
    const __m256i last = _mm256_and_si256(held, _mm256_set1_epi32(3));
    const __m256i cost = _mm256_permutevar8x32_epi32(hold_costs, _mm256_srli_epi32(held, 2));
    // The comparisons are -1 where equal: (to != last) - (from != last)
    // is (to == last) - (from == last) negated twice.
    const __m256i sign = _mm256_sub_epi32(_mm256_cmpeq_epi32(to, last), _mm256_cmpeq_epi32(from, last));
    return _mm256_sign_epi32(cost, sign);
}

}  // namespace

bool search_sieve_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

namespace {

SIEVE_CODE inline unsigned sieve_eight(const SieveGrids& grids, std::size_t g, std::uint16_t mark,
                                       const SieveCosts& costs) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i marks = words_at(grids.marks + g);
    const __m256i allowed = bytes_at(grids.allowed + g);
    const __m256i idle = _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(marks, _mm256_set1_epi32(mark)), zero),
                                         _mm256_cmpeq_epi32(allowed, zero));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(idle)) == 0xFF)
        return 0;  // none weighed in this pass: the later passes' common case
    const __m256i level = bytes_at(grids.levels + g);
    // Towards the one of its two levels it has not: +1 where the level
    // above is allowed, else -1.
    const __m256i above = _mm256_and_si256(_mm256_srlv_epi32(allowed, _mm256_add_epi32(level, one)), one);
    const __m256i up = _mm256_sub_epi32(_mm256_add_epi32(above, above), one);
    const __m256i other = _mm256_add_epi32(level, up);
    const __m256i twice_step = _mm256_set1_epi32(costs.twice_step);
    const __m256i hold_costs = _mm256_setr_epi32(costs.holds[0], costs.holds[1], costs.holds[2], costs.holds[3], 0, 0, 0, 0);
    const __m256i own = _mm256_add_epi32(
        _mm256_sign_epi32(_mm256_mullo_epi32(ints_at(grids.correlation + g), twice_step), up),
        leaving(bytes_at(grids.held + g), level, other, hold_costs));
    __m256i best = _mm256_add_epi32(own, _mm256_set1_epi32(costs.own));
    const __m256i none = _mm256_set1_epi32(0x7FFFFFFF);
    for (std::size_t n = 0; n < SIEVE_NEIGHBOURS; ++n) {
        const std::size_t h = g + costs.neighbour_offsets[n];
        // Only where h has g's other level and may take g's.
        const __m256i may = _mm256_and_si256(
            _mm256_cmpeq_epi32(bytes_at(grids.levels + h), other),
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_srlv_epi32(bytes_at(grids.allowed + h), level), one), one));
        const __m256i partner = _mm256_sign_epi32(_mm256_mullo_epi32(ints_at(grids.correlation + h), twice_step), up);
        const __m256i cost = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_sub_epi32(own, partner), _mm256_set1_epi32(costs.swaps[n])),
            leaving(bytes_at(grids.held + h), other, level, hold_costs));
        best = _mm256_min_epi32(best, _mm256_blendv_epi8(none, cost, may));
    }
    const __m256i better = _mm256_andnot_si256(idle, _mm256_cmpgt_epi32(zero, best));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(better)));
}

}  // namespace

SIEVE_CODE std::size_t sieve_row(const SieveGrids& grids, std::size_t g, std::size_t end, std::uint16_t mark,
                                 const SieveCosts& costs) {
    for (; g + SIEVE_WIDTH <= end; g += SIEVE_WIDTH)
        if (const unsigned sieved = sieve_eight(grids, g, mark, costs))
            return g + static_cast<std::size_t>(__builtin_ctz(sieved));
    return g;
}

#else

bool search_sieve_available() { return false; }

// Never called; every sample is left to the pass.
std::size_t sieve_row(const SieveGrids&, std::size_t g, std::size_t, std::uint16_t, const SieveCosts&) { return g; }

#endif
