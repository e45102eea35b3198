// Show which files of a folder are pictures of a numbered series: those
// whose number the pattern writes back as their own name, within what a
// long holds on the system (32 bits on Windows), lowest first.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "e2e_helpers.h"
#include "picture_series.h"

namespace {

TEST(PictureSeries, NumbersAreThePicturesOfThePattern) {
    TempDir dir;
    for (const char* name : {"s2.png", "s1.png", "s-5.png", "s+6.png", "s07.png", "s123456789012.png",
                             "s99999999999999999999999.png", "s.png", "t3.png"})
        write_file(dir / name, Bytes(1, 0));
    std::vector<long> plain = {1, 2}, two_digits = {7};
    // A number past a long's reach is no picture of the series; one within it is.
    if (LONG_MAX >= 123456789012LL) {
        plain.push_back(static_cast<long>(123456789012LL));
        two_digits.push_back(static_cast<long>(123456789012LL));
    }
    EXPECT_EQ(series_numbers(dir / "s%d.png"), plain);
    EXPECT_EQ(series_numbers(dir / "s%02d.png"), two_digits);
}

}  // namespace
