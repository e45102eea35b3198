// Threshold sets and the plan of which set serves which sample of a group;
// build_level_tables derives the eight lookup tables from that data, so the
// quantizing rules live here and nowhere else.
#include "picture/level_tables.h"

#include "frame_format.h"

std::uint8_t level_tables[LEVEL_TABLE_COUNT][SAMPLE_VALUES];
std::uint8_t pair_tables[PAIR_TABLE_COUNT][PAIR_VALUES];

// The nine thresholds are 255 * k / 10 rounded down, k = 1..9, dealt out
// to the sets as A: 3, 4, 9; B: 1, 6, 7; C: 2, 5, 8.
const ThresholdSet THRESHOLD_SET_A = {{76, 102, 229}};
const ThresholdSet THRESHOLD_SET_B = {{25, 153, 178}};
const ThresholdSet THRESHOLD_SET_C = {{51, 127, 204}};

namespace {

struct TablePlan {
    const ThresholdSet& set;
    unsigned shift;  // where the level sits in the packed byte
};

// Left half: A, B, A, B.  Right half: C, A, C, A.  First sample in bits 7-6.
const TablePlan TABLE_PLAN[LEVEL_TABLE_COUNT] = {
    {THRESHOLD_SET_A, level_shift(0)}, {THRESHOLD_SET_B, level_shift(1)},
    {THRESHOLD_SET_A, level_shift(2)}, {THRESHOLD_SET_B, level_shift(3)},
    {THRESHOLD_SET_C, level_shift(0)}, {THRESHOLD_SET_A, level_shift(1)},
    {THRESHOLD_SET_C, level_shift(2)}, {THRESHOLD_SET_A, level_shift(3)},
};

}  // namespace

unsigned level_of(const ThresholdSet& set, std::uint8_t sample) {
    unsigned level = 0;
    for (std::uint8_t threshold : set.thresholds)
        level += threshold <= sample;
    return level;
}

void build_level_tables() {
    for (std::size_t t = 0; t < LEVEL_TABLE_COUNT; ++t)
        for (std::size_t v = 0; v < SAMPLE_VALUES; ++v)
            level_tables[t][v] = static_cast<std::uint8_t>(
                level_of(TABLE_PLAN[t].set, static_cast<std::uint8_t>(v)) << TABLE_PLAN[t].shift);
    for (std::size_t t = 0; t < PAIR_TABLE_COUNT; ++t) {
        const std::uint8_t* first = level_tables[2 * t];
        const std::uint8_t* second = level_tables[2 * t + 1];
        for (std::size_t v = 0; v < PAIR_VALUES; ++v)
            pair_tables[t][v] = static_cast<std::uint8_t>(first[v % SAMPLE_VALUES] + second[v / SAMPLE_VALUES]);
    }
}
