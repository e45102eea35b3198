// The eight level tables of the sample packer: for each pairing of a
// threshold set with a bit field, the level of every sample value already
// shifted into its field.  Filled once per run, read-only afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t LEVEL_TABLE_COUNT = 8;
constexpr std::size_t SAMPLE_VALUES = 256;

// Tables 0-3 serve the four samples of a group in the left half of a row,
// tables 4-7 those in the right half, first sample first.
extern std::uint8_t level_tables[LEVEL_TABLE_COUNT][SAMPLE_VALUES];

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

void build_level_tables();
