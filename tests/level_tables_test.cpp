// The level tables and the packer against the published value tables:
// uniform rows, mixed groups, positions, and the bytes that must not count.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "frame_format.h"
#include "picture/level_tables.h"
#include "picture/pack_picture.h"

namespace {

// Checks how four samples become one packed byte, with the left and right halves of a row levelled
// by different thresholds. The tests draw into bitmap through row and set_group, which count from
// the first byte after the header, run a packer, and compare picture with values listed here or
// with the packer that works sample by sample. GoogleTest builds a new fixture for each TEST_F, so
// both buffers start zeroed in every test. Within one test they keep their content between packs,
// so a loop must clear or overwrite what it drew before.
class Packing : public ::testing::Test {
protected:
    BitmapBuffer bitmap{};
    PictureBlock picture{};

    std::uint8_t* row(std::size_t y) { return bitmap.data() + BITMAP_HEADER_SIZE + y * ROW_SAMPLES; }
    // g counts across the whole row, so HALF_ROW_GROUPS is the first group of the right half.
    // Sample a ends up in the top two bits of the packed byte, d in the lowest two.
    void set_group(std::size_t y, std::size_t g, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                   std::uint8_t d) {
        std::uint8_t* s = row(y) + g * SAMPLES_PER_BYTE;
        s[0] = a, s[1] = b, s[2] = c, s[3] = d;
    }
};

// Each table's entries by sample value: the first value of each level's
// range and the entry it holds.
struct TableRanges {
    int table;
    int starts[4];
    int entries[4];
};

// A packed byte is the sum of one entry from each of four tables. Value 102 gives 128 + 16 + 8 + 1
// = 0x99 from tables 0 to 3 (left half) and 64 + 32 + 4 + 2 = 0x66 from tables 4 to 7 (right
// half), as UNIFORM_ROWS expects.
const TableRanges TABLE_RANGES[] = {
    {0, {0, 76, 102, 229}, {0, 64, 128, 192}},
    {1, {0, 25, 153, 178}, {0, 16, 32, 48}},
    {2, {0, 76, 102, 229}, {0, 4, 8, 12}},
    {3, {0, 25, 153, 178}, {0, 1, 2, 3}},
    {4, {0, 51, 127, 204}, {0, 64, 128, 192}},
    {5, {0, 76, 102, 229}, {0, 16, 32, 48}},
    {6, {0, 51, 127, 204}, {0, 4, 8, 12}},
    {7, {0, 76, 102, 229}, {0, 1, 2, 3}},
};

TEST_F(Packing, EveryTableEntryMatchesItsRange) {
    for (const auto& t : TABLE_RANGES) {
        for (int v = 0; v < 256; ++v) {
            int level = 0;
            // Stopping at level 3 keeps starts[level + 1] inside the array. In table 0, value 101
            // stays at level 1 (entry 64) and 102 reaches level 2 (entry 128).
            while (level < 3 && v >= t.starts[level + 1])
                ++level;
            EXPECT_EQ(level_tables().by_sample[t.table][v], t.entries[level]) << "table " << t.table + 1 << " v " << v;
        }
    }
}

struct UniformRow {
    std::uint8_t value;
    std::uint8_t left;
    std::uint8_t right;
};

// The values stand on both sides of each threshold: from 50 to 51 the left byte stays 0x11 while
// the right goes from 0x00 to 0x44. Entry i fills row i, so the list must not outgrow PACKED_ROWS.
const UniformRow UNIFORM_ROWS[] = {
    {0, 0x00, 0x00},   {24, 0x00, 0x00},  {25, 0x11, 0x00},  {50, 0x11, 0x00},
    {51, 0x11, 0x44},  {75, 0x11, 0x44},  {76, 0x55, 0x55},  {100, 0x55, 0x55},
    {101, 0x55, 0x55}, {102, 0x99, 0x66}, {126, 0x99, 0x66}, {127, 0x99, 0xAA},
    {128, 0x99, 0xAA}, {152, 0x99, 0xAA}, {153, 0xAA, 0xAA}, {177, 0xAA, 0xAA},
    {178, 0xBB, 0xAA}, {203, 0xBB, 0xAA}, {204, 0xBB, 0xEE}, {228, 0xBB, 0xEE},
    {229, 0xFF, 0xFF}, {255, 0xFF, 0xFF},
};

TEST_F(Packing, UniformRowsGiveTheirHalfRowValues) {
    // One value per row, so rows that bleed into each other show too.
    for (std::size_t i = 0; i < std::size(UNIFORM_ROWS); ++i)
        std::fill_n(row(i), ROW_SAMPLES, UNIFORM_ROWS[i].value);
    pack_picture(bitmap, picture);
    for (std::size_t i = 0; i < std::size(UNIFORM_ROWS); ++i) {
        const auto& u = UNIFORM_ROWS[i];
        for (std::size_t g = 0; g < PACKED_ROW_SIZE; ++g)
            ASSERT_EQ(picture[i * PACKED_ROW_SIZE + g], g < HALF_ROW_GROUPS ? u.left : u.right)
                << "value " << int(u.value) << " group " << g;
    }
}

struct MixedGroup {
    std::uint8_t samples[4];
    std::uint8_t left;
    std::uint8_t right;
};

// The first group packs to 64 + 16 + 8 + 2 = 0x5A on the left and 64 + 0 + 4 + 2 = 0x46 on the
// right. With each sample one lower, the second drops to 0x05 on the left but keeps 0x46 on the
// right, where no threshold was crossed.
const MixedGroup MIXED_GROUPS[] = {
    {{76, 25, 102, 153}, 0x5A, 0x46},  {{75, 24, 101, 152}, 0x05, 0x46},
    {{51, 76, 127, 102}, 0x19, 0x5A},  {{229, 178, 228, 177}, 0xFA, 0xEE},
    {{255, 0, 0, 0}, 0xC0, 0xC0},      {{0, 0, 0, 255}, 0x03, 0x03},
};

TEST_F(Packing, MixedGroupsPackFirstSampleHighest) {
    for (const auto& m : MIXED_GROUPS) {
        const auto* s = m.samples;
        set_group(5, 0, s[0], s[1], s[2], s[3]);
        set_group(5, HALF_ROW_GROUPS - 1, s[0], s[1], s[2], s[3]);
        set_group(5, HALF_ROW_GROUPS, s[0], s[1], s[2], s[3]);
        set_group(5, PACKED_ROW_SIZE - 1, s[0], s[1], s[2], s[3]);
        pack_picture(bitmap, picture);
        const std::uint8_t* packed = picture.data() + 5 * PACKED_ROW_SIZE;
        EXPECT_EQ(packed[0], m.left);
        EXPECT_EQ(packed[HALF_ROW_GROUPS - 1], m.left);
        EXPECT_EQ(packed[HALF_ROW_GROUPS], m.right);
        EXPECT_EQ(packed[PACKED_ROW_SIZE - 1], m.right);
    }
}

struct Position {
    std::size_t first_buffer_byte;
    std::size_t picture_byte;
};

// Four samples make one byte, so the picture byte is (first_buffer_byte - 54) / 4: (202 - 54) / 4
// = 37.
const Position POSITIONS[] = {{54, 0}, {202, 37}, {206, 38}, {11906, 2963}};

TEST_F(Packing, GroupsLandAtTheirPictureBytes) {
    for (const auto& p : POSITIONS) {
        bitmap.fill(0);
        std::fill_n(bitmap.begin() + static_cast<long>(p.first_buffer_byte), 4, 255);
        pack_picture(bitmap, picture);
        for (std::size_t i = 0; i < PICTURE_BLOCK_SIZE; ++i)
            ASSERT_EQ(picture[i], i == p.picture_byte ? 0xFF : 0x00)
                << "group at " << p.first_buffer_byte << ", byte " << i;
    }
}

TEST_F(Packing, HeaderAndLastRowAreIgnored) {
    for (std::size_t i = 0; i < BITMAP_SIZE; ++i)
        bitmap[i] = static_cast<std::uint8_t>(i * 31 + 7);
    pack_picture(bitmap, picture);
    const PictureBlock reference = picture;
    std::fill_n(bitmap.begin(), BITMAP_HEADER_SIZE, 0xFF);
    // Everything after the packed rows changes along with the header, so a packer that read either
    // would no longer match the reference.
    std::fill(bitmap.begin() + BITMAP_HEADER_SIZE + PACKED_ROWS * ROW_SAMPLES, bitmap.end(), 0xFF);
    pack_picture(bitmap, picture);
    EXPECT_EQ(picture, reference);
}

TEST_F(Packing, AllZeroAndAllFullBitmaps) {
    pack_picture(bitmap, picture);
    EXPECT_EQ(picture, PictureBlock{});
    bitmap.fill(255);
    pack_picture(bitmap, picture);
    for (std::size_t i = 0; i < PICTURE_BLOCK_SIZE; ++i)
        ASSERT_EQ(picture[i], i < PICTURE_USED_SIZE ? 0xFF : 0x00) << "byte " << i;
}

TEST_F(Packing, OverwritesEveryUsedByteFromAnEarlierFrame) {
    picture.fill(0x5C);
    pack_picture(bitmap, picture);
    for (std::size_t i = 0; i < PICTURE_USED_SIZE; ++i)
        ASSERT_EQ(picture[i], 0) << "byte " << i;
    EXPECT_EQ(picture[PICTURE_USED_SIZE], 0x5C);  // the unused tail is never touched
}

TEST_F(Packing, ThresholdRowsAgreeWithOneLookupPerSample) {
    // Every pair of sample values, at every pair position of both halves,
    // in every vector of a row, with the widest code this CPU runs and with
    // the one every CPU runs.
    for (const PackingCode code : {PackingCode::widest, PackingCode::baseline}) {
        SCOPED_TRACE(code == PackingCode::widest ? "widest code" : "baseline code");
        const std::size_t groups_per_half = PACKED_ROWS * HALF_ROW_GROUPS;
        PictureBlock by_sample{};
        for (std::size_t first = 0; first < 65536; first += groups_per_half) {
            for (std::size_t y = 0; y < PACKED_ROWS; ++y)
                for (std::size_t g = 0; g < HALF_ROW_GROUPS; ++g) {
                    // The low byte of v is the first sample of a pair and the high byte the
                    // second: v = 6528 gives a = 128 and b = 25. Each half receives the full
                    // sequence of pairs, and the modulo lets the last bitmap wrap round to pair 0
                    // instead of running past 65535.
                    std::size_t v = (first + y * HALF_ROW_GROUPS + g) % 65536;
                    auto a = static_cast<std::uint8_t>(v & 0xFF), b = static_cast<std::uint8_t>(v >> 8);
                    set_group(y, g, a, b, a, b);
                    set_group(y, HALF_ROW_GROUPS + g, a, b, a, b);
                }
            pack_picture_with(code, bitmap, picture);
            pack_picture_by_sample(bitmap, by_sample);
            ASSERT_EQ(picture, by_sample) << "pairs from " << first;
        }
        // And whole bitmaps of noise.
        std::uint32_t state = 12345;
        // The generator restarts from the same state for each code, so both pack the same 50
        // bitmaps. The multiplication wraps at 32 bits, and the shift takes high bits because the
        // low bits of such a generator repeat quickly.
        for (int round = 0; round < 50; ++round) {
            for (auto& sample : bitmap)
                sample = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 23);
            pack_picture_with(code, bitmap, picture);
            pack_picture_by_sample(bitmap, by_sample);
            ASSERT_EQ(picture, by_sample) << "round " << round;
        }
    }
}

TEST(ThresholdSets, AreTheTenthsOf255DealtOut) {
    // 255 * k / 10 rounded down, k = 1..9: A takes 3, 4, 9; B 1, 6, 7; C 2, 5, 8.
    auto t = [](int k) { return static_cast<std::uint8_t>(255 * k / 10); };
    // These are the range starts in TABLE_RANGES: A (76, 102, 229) in tables 0, 2, 5 and 7, B (25,
    // 153, 178) in 1 and 3, C (51, 127, 204) in 4 and 6.
    const ThresholdSet* sets[] = {&THRESHOLD_SET_A, &THRESHOLD_SET_B, &THRESHOLD_SET_C};
    const int ks[3][3] = {{3, 4, 9}, {1, 6, 7}, {2, 5, 8}};
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sets[s]->thresholds[i], t(ks[s][i])) << "set " << s << " threshold " << i;
}

}  // namespace
