// Threshold sets and the plan of which set serves which sample of a group;
// the lookup tables are derived from that data, so the quantizing rules
// live here and nowhere else.
#include "picture/level_tables.h"

#include <memory>

#include "frame_format.h"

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

std::unique_ptr<LevelTables> build_level_tables() {
    auto tables = std::make_unique<LevelTables>();
    for (std::size_t t = 0; t < LEVEL_TABLE_COUNT; ++t)
        for (std::size_t v = 0; v < SAMPLE_VALUES; ++v)
            tables->by_sample[t][v] = static_cast<std::uint8_t>(
                level_of(TABLE_PLAN[t].set, static_cast<std::uint8_t>(v)) << TABLE_PLAN[t].shift);
    for (std::size_t r = 0; r < SET_THRESHOLDS; ++r)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            const std::size_t half = x / HALF_ROW_SAMPLES;
            tables->threshold_rows[r][x] = TABLE_PLAN[half * SAMPLES_PER_BYTE + x % SAMPLES_PER_BYTE].set.thresholds[r];
        }
    return tables;
}

}  // namespace

unsigned level_of(const ThresholdSet& set, std::uint8_t sample) {
    unsigned level = 0;
    for (std::uint8_t threshold : set.thresholds)
        level += threshold <= sample;
    return level;
}

const LevelTables& level_tables() {
    static const std::unique_ptr<LevelTables> tables = build_level_tables();
    return *tables;
}
