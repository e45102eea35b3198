// The level tables of the sample packer: for each pairing of a threshold
// set with a bit field, the level of every sample value already shifted
// into its field.  Built on first use and const from then on, so no caller
// can pack with tables that were never filled.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t LEVEL_TABLE_COUNT = 8;
constexpr std::size_t SAMPLE_VALUES = 256;

// Pair tables: the packed bits of two neighbouring samples at once, indexed
// by first sample | second sample << 8.  Table 2h + p serves the pair p (0:
// samples 1-2, 1: samples 3-4) of a group in half h (0 left, 1 right).
constexpr std::size_t PAIR_TABLE_COUNT = 4;
constexpr std::size_t PAIR_VALUES = SAMPLE_VALUES * SAMPLE_VALUES;

struct LevelTables {
    // Tables 0-3 serve the four samples of a group in the left half of a
    // row, tables 4-7 those in the right half, first sample first.
    std::uint8_t by_sample[LEVEL_TABLE_COUNT][SAMPLE_VALUES];
    // Derived from by_sample, so they hold the same decisions.
    std::uint8_t by_pair[PAIR_TABLE_COUNT][PAIR_VALUES];
};

// The tables, built the first time they are asked for.
const LevelTables& level_tables();

// The three threshold sets, ascending.  A sample takes as its level the
// number of its set's thresholds that are less than or equal to it.
struct ThresholdSet {
    std::uint8_t thresholds[3];
};
extern const ThresholdSet THRESHOLD_SET_A;
extern const ThresholdSet THRESHOLD_SET_B;
extern const ThresholdSet THRESHOLD_SET_C;

// The level of a sample under a set: what every table entry is built from.
unsigned level_of(const ThresholdSet& set, std::uint8_t sample);
