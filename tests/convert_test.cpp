// End-to-end runs of the built framepack on complete input: the frame file
// byte for byte, the progress text, a silent stderr and exit status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e_helpers.h"

namespace {

// Copies record k out of the file, counting from 0. Nothing here checks the range, so a caller
// must first assert that the file holds k + 1 records, or the iterators run past its end.
Bytes record_of(const Bytes& frame_file, std::size_t k) {
    auto from = frame_file.begin() + static_cast<long>(k * RECORD_SIZE);
    return Bytes(from, from + RECORD_SIZE);
}

// Here `last` is the last frame really made, not the argument given: -1 stands for a run without
// frames, whichever negative number asked for it.
void expect_clean(const RunResult& run, int last) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, progress_text(last));
    EXPECT_EQ(run.err, "");
}

// GoogleTest builds a new fixture for each test, so tests share no files through it. Runs within
// one test do share them, and some tests rely on what an earlier run left in the frame file.
class Convert : public ::testing::Test, protected ConversionFiles {};

// The expected picture bytes are written out as literals, so an error shared by the packer and a
// computed model cannot hide here. A bitmap of grey 25, for example, must give the pair 0x11 and
// 0x00.
TEST_F(Convert, ThreeFramesMatchTheFormatByteForByte) {
    const std::uint8_t values[] = {25, 204, 102};
    const std::uint8_t left[] = {0x11, 0xBB, 0x99};
    const std::uint8_t right[] = {0x00, 0xEE, 0x66};
    for (int k = 0; k < 3; ++k)
        write_file(bitmap(k), uniform_bitmap(values[k]));
    const Bytes side_bytes = side_data(3 * SIDE_DATA_SIZE);
    write_file(side, side_bytes);

    RunResult run = run_framepack({frames, side, prefix, "2"});

    expect_clean(run, 2);
    Bytes expected;
    for (int k = 0; k < 3; ++k) {
        Bytes record = uniform_record(left[k], right[k], side_slice(side_bytes, k));
        expected.insert(expected.end(), record.begin(), record.end());
    }
    EXPECT_EQ(read_file(frames), expected);
}

TEST_F(Convert, FramesNineAndTenReadUnpaddedNames) {
    for (int k = 0; k <= 11; ++k)
        write_file(bitmap(k), patterned_bitmap(k));
    // Two white decoys under zero-padded names. A program that padded the number would read one of
    // them for frame 9 or 10, and that record would differ from the patterned bitmap's.
    write_bitmap(dir.path(), "pic09.bmp", uniform_bitmap(255));
    write_bitmap(dir.path(), "pic010.bmp", uniform_bitmap(255));
    const Bytes side_bytes = side_data(12 * SIDE_DATA_SIZE);
    write_file(side, side_bytes);

    RunResult run = run_framepack({frames, side, prefix, "11"});

    expect_clean(run, 11);
    Bytes frame_file = read_file(frames);
    ASSERT_EQ(frame_file.size(), 12 * RECORD_SIZE);
    for (int k = 0; k <= 11; ++k)
        EXPECT_EQ(record_of(frame_file, k), expected_record(patterned_bitmap(k), side_slice(side_bytes, k)))
            << "frame " << k;
}

struct LastFrameCase {
    const char* argument;
    int last;
};

// `last` is the frame the run ends on, not the parsed number: "-2147483648" parses to the lowest
// value but is expected to act like -1. "1e3" stops at the e and makes frames 0 and 1.
const LastFrameCase LAST_FRAME_CASES[] = {
    {"0", 0}, {"-1", -1}, {"", 0}, {"abc", 0}, {"1e3", 1}, {"  +2", 2}, {"-2147483648", -1},
};

TEST_F(Convert, LastFrameArgumentDecidesTheFrames) {
    // Three bitmaps are enough, since the highest frame in the table is 2.
    for (int k = 0; k <= 2; ++k)
        write_file(bitmap(k), patterned_bitmap(k));
    const Bytes side_bytes = side_data(3 * SIDE_DATA_SIZE);
    write_file(side, side_bytes);
    for (const auto& c : LAST_FRAME_CASES) {
        SCOPED_TRACE(std::string("argument \"") + c.argument + "\"");
        RunResult run = run_framepack({frames, side, prefix, c.argument});
        expect_clean(run, c.last);
        // One is added before the cast, so -1 gives a size of 0 and not a huge number. All the
        // runs write the same frame file: the last row must empty the three records that "  +2"
        // left.
        EXPECT_EQ(read_file(frames).size(), static_cast<std::size_t>(c.last + 1) * RECORD_SIZE);
    }
}

TEST_F(Convert, NegativeLastFrameStillCreatesAndTruncatesTheFrameFile) {
    // No bitmap is written in this test: a run without frames has to succeed without one.
    write_file(side, side_data(10));
    RunResult run = run_framepack({frames, side, prefix, "-1"});
    expect_clean(run, -1);
    EXPECT_TRUE(file_exists(frames));
    EXPECT_EQ(read_file(frames).size(), 0u);

    // The first run could have found no frame file at all. This one starts from five records, so
    // an empty result proves the truncation.
    write_file(frames, Bytes(5 * RECORD_SIZE, 0x77));
    run = run_framepack({frames, side, prefix, "-5"});
    expect_clean(run, -1);
    EXPECT_EQ(read_file(frames).size(), 0u);
}

TEST_F(Convert, ExistingLongerFrameFileIsReplaced) {
    write_bitmap(dir.path(), "pic0.bmp", uniform_bitmap(229));
    const Bytes side_bytes = side_data(SIDE_DATA_SIZE);
    write_file(side, side_bytes);
    // Four old records stand where one is to be written. If the file were only overwritten from
    // its start, three records of 0x77 would remain and the comparison of the whole file would
    // fail.
    write_file(frames, Bytes(4 * RECORD_SIZE, 0x77));

    expect_clean(run_framepack({frames, side, prefix, "0"}), 0);
    EXPECT_EQ(read_file(frames), uniform_record(0xFF, 0xFF, side_bytes));
}

TEST_F(Convert, SurplusBytesOfBitmapsAndSideDataAreNeverUsed) {
    Bytes long_bitmap = patterned_bitmap(3);
    // Taken before the resize below, so both bitmaps begin with the same BITMAP_SIZE bytes and
    // must give the same picture. Frame 0 has 5000 bytes too many, and frame 1 shows that the
    // exact size is enough.
    Bytes exact_bitmap(long_bitmap.begin(), long_bitmap.begin() + BITMAP_SIZE);
    long_bitmap.resize(BITMAP_SIZE + 5000, 0xEE);
    write_bitmap(dir.path(), "pic0.bmp", long_bitmap);
    write_bitmap(dir.path(), "pic1.bmp", exact_bitmap);
    // The 300 bytes past the second block must neither reach a record nor start a third one.
    const Bytes side_bytes = side_data(2 * SIDE_DATA_SIZE + 300);
    write_file(side, side_bytes);

    expect_clean(run_framepack({frames, side, prefix, "1"}), 1);
    Bytes frame_file = read_file(frames);
    ASSERT_EQ(frame_file.size(), 2 * RECORD_SIZE);
    EXPECT_EQ(record_of(frame_file, 0), expected_record(exact_bitmap, side_slice(side_bytes, 0)));
    EXPECT_EQ(record_of(frame_file, 1), expected_record(exact_bitmap, side_slice(side_bytes, 1)));
}

TEST_F(Convert, PrefixIsUsedVerbatim) {
    // Empty prefix: 0.bmp, 1.bmp in the working folder.  "frames/" names
    // files inside a folder, "frames" files beside it.
    std::filesystem::create_directory(dir / "frames");
    write_bitmap(dir.path(), "0.bmp", uniform_bitmap(25));
    write_bitmap(dir.path(), "frames/0.bmp", uniform_bitmap(76));
    write_bitmap(dir.path(), "frames0.bmp", uniform_bitmap(153));
    const Bytes side_bytes = side_data(SIDE_DATA_SIZE);
    write_file(side, side_bytes);

    // Each of the three bitmaps has its own grey, so the record tells which file the prefix led
    // to.
    struct {
        const char* prefix;
        std::uint8_t left, right;
    } cases[] = {{"", 0x11, 0x00}, {"frames/", 0x55, 0x55}, {"frames", 0xAA, 0xAA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("prefix \"") + c.prefix + "\"");
        // The names are relative and the program runs inside the folder; that is how the empty
        // prefix comes to mean 0.bmp there.
        expect_clean(run_framepack({"out.frames", "side.dat", c.prefix, "0"}, in_folder(dir.path())), 0);
        EXPECT_EQ(read_file(frames), uniform_record(c.left, c.right, side_bytes));
    }
}

TEST_F(Convert, NamesLongerThan260CharactersWork) {
    SKIP_UNLESS_POSIX("names past 259 characters (Windows refuses them; see WindowsNames)");
    std::string nested = dir.path();
    // Each turn adds 61 characters until the path has at least 600. The length comes from many
    // folders because common file systems limit a single name to 255 bytes; the longest name here,
    // 200 letters and "10.bmp", has 206.
    while (nested.size() < 600)
        nested += "/" + std::string(60, 'd');
    std::filesystem::create_directories(nested);
    const std::string long_prefix = nested + "/" + std::string(200, 'p');
    for (int k = 0; k <= 10; ++k)
        write_file(long_prefix + std::to_string(k) + ".bmp", patterned_bitmap(k));
    const Bytes side_bytes = side_data(11 * SIDE_DATA_SIZE);
    write_file(side, side_bytes);

    expect_clean(run_framepack({frames, side, long_prefix, "10"}), 10);
    Bytes frame_file = read_file(frames);
    ASSERT_EQ(frame_file.size(), 11 * RECORD_SIZE);
    EXPECT_EQ(record_of(frame_file, 10), expected_record(patterned_bitmap(10), side_slice(side_bytes, 10)));
}

TEST_F(Convert, ArgumentsAfterTheFourthChangeNothing) {
    write_bitmap(dir.path(), "pic0.bmp", patterned_bitmap(0));
    const Bytes side_bytes = side_data(SIDE_DATA_SIZE);
    write_file(side, side_bytes);
    // Each extra would show if it were heeded: "--help" would print the usage, "9" would ask for
    // bitmaps that do not exist, and the last path would appear as a file.
    expect_clean(run_framepack({frames, side, prefix, "0", "--help", "9", dir / "other"}), 0);
    EXPECT_EQ(read_file(frames), expected_record(patterned_bitmap(0), side_bytes));
    EXPECT_FALSE(file_exists(dir / "other"));
}

TEST(CommandLine, UsageHelpAndVersion) {
    TempDir dir;
    // Usage asked for goes to stdout with status 0; usage shown for a wrong command line goes to
    // stderr with status 2. The version row checks only the program's name, so a new version
    // number does not break it.
    struct {
        std::vector<std::string> args;
        int status;
        bool on_stdout;
        const char* starts_with;
    } cases[] = {
        {{}, 2, false, "usage: framepack FRAME_FILE SIDE_DATA_FILE BITMAP_PREFIX LAST_FRAME\n"},
        {{dir / "f", dir / "s", dir / "p"}, 2, false, "usage: framepack "},
        {{"--help"}, 0, true, "usage: framepack FRAME_FILE SIDE_DATA_FILE BITMAP_PREFIX LAST_FRAME\n"},
        {{"-h"}, 0, true, "usage: framepack "},
        {{"--version"}, 0, true, "framepack "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
        RunResult run = run_framepack(c.args);
        EXPECT_EQ(run.status, c.status);
        const std::string& shown = c.on_stdout ? run.out : run.err;
        // With position 0, rfind can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(shown.rfind(c.starts_with, 0), 0u) << shown;
        EXPECT_EQ(c.on_stdout ? run.err : run.out, "");
    }
    EXPECT_FALSE(file_exists(dir / "f"));  // a usage error touches no file
}

}  // namespace
