// The level tables of the sample packer: for each pairing of a threshold
// set with a bit field, the level of every sample value already shifted
// into its field, and the same plan as rows of thresholds.  Built on first
// use and const from then on, so no caller can pack with tables that were
// never filled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_format.h"

constexpr std::size_t LEVEL_TABLE_COUNT = 8;
constexpr std::size_t SAMPLE_VALUES = 256;

// Threshold rows: for each of a set's three thresholds and each sample of a
// row, the threshold that serves it, so that a row is quantized by
// comparisons alone, a vector at a time.
constexpr std::size_t HALF_ROW_SAMPLES = ROW_SAMPLES / 2;
constexpr std::size_t SET_THRESHOLDS = 3;  // in each threshold set

struct LevelTables {
    // Tables 0-3 serve the four samples of a group in the left half of a
    // row, tables 4-7 those in the right half, first sample first.
    std::uint8_t by_sample[LEVEL_TABLE_COUNT][SAMPLE_VALUES];
    // Derived from the same plan as by_sample.
    std::uint8_t threshold_rows[SET_THRESHOLDS][ROW_SAMPLES];
};

// The tables, built the first time they are asked for.
const LevelTables& level_tables();

// The three threshold sets, ascending.  A sample takes as its level the
// number of its set's thresholds that are less than or equal to it.
struct ThresholdSet {
    std::uint8_t thresholds[SET_THRESHOLDS];
};
extern const ThresholdSet THRESHOLD_SET_A;
extern const ThresholdSet THRESHOLD_SET_B;
extern const ThresholdSet THRESHOLD_SET_C;

// The level of a sample under a set: what every table entry is built from.
unsigned level_of(const ThresholdSet& set, std::uint8_t sample);
