// A first look at eight samples of a search pass at once, with the CPU's
// vector unit: which of them a change of their own or a swap would make
// better.  It weighs what the pass weighs, in 32 bits, so it never misses
// one the pass would change; the pass then weighs those alone, one by one,
// as before, so the levels are the same with it or without it.  Only on
// x86 with AVX2; elsewhere it is never used.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t SIEVE_WIDTH = 8;  // looked at together
constexpr std::size_t SIEVE_NEIGHBOURS = 4;

// The search's grids, as the sieve reads them (see ErrorSearchDither).
struct SieveGrids {
    const std::uint8_t* levels;
    const std::uint8_t* allowed;  // bit l: level l may be taken; 0: fixed
    const std::uint8_t* held;     // the hold's kind above the frame before's level (2 bits)
    const std::int32_t* correlation;
    const std::uint16_t* marks;   // bit p: pass p weighs the sample
};

// The costs that are the same for every sample, each known to fit, with
// every sum the sieve makes of them, in 32 bits.
struct SieveCosts {
    std::int32_t twice_step;  // 2 a, for a change of one step
    std::int32_t own;         // a^2 centre
    std::int32_t swaps[SIEVE_NEIGHBOURS];
    std::size_t neighbour_offsets[SIEVE_NEIGHBOURS];
    std::int32_t holds[4];    // by the hold's kind
};

// Whether this CPU runs the sieve.
bool search_sieve_available();

// The first grid sample from g on, short of the last SIEVE_WIDTH - 1
// before `end`, that the pass marked `mark` weighs and would change;
// where there is none, the first of those last ones (or end).  Every
// sample it passes over is one the pass leaves as it is.  Needs
// search_sieve_available().
std::size_t sieve_row(const SieveGrids& grids, std::size_t g, std::size_t end, std::uint16_t mark,
                      const SieveCosts& costs);
