// Show that frameview --export and --export-side are a lossless way back:
// framepack --stdin makes of them the frame file they came from, byte for
// byte; that the exported frames hold only the four greys; that standard
// output's failures are told apart; and that --every and --info --summary
// make long files easy to look at.
#include <gtest/gtest.h>

#include <random>

#include "e2e_helpers.h"
#include "frame_model.h"

namespace {

// Runs frameview on frame files that the tests write and checks its images, side data, listings,
// error text and exit status. The fixture holds paths in a temporary folder, and a test writes the
// frame file before it runs the program. round_trip exports the side data first, because framepack
// reads that file beside the picture stream in the second step. It goes through a shell, so its
// caller skips first where there is none. Two tests call random_records again with the same
// arguments to get their expected bytes.
class Export : public ::testing::Test {
protected:
    TempDir dir;
    std::string frames = dir / "in.frames";
    std::string side = dir / "side.dat";
    std::string copy = dir / "copy.frames";

    // Exports `frames` as FORMAT and its side data, and converts them back.
    void round_trip(const char* format) {
        RunResult exported = run_shell("exec \"$1\" --export-side \"$2\" >\"$3\"", {FRAMEVIEW_PATH, frames, side});
        ASSERT_EQ(exported.status, 0) << exported.err;
        // Bash takes the word after the script as $0, so $1 is frameview, $2 the format, $3 the
        // frame file, $4 framepack, $5 the copy and $6 the side data. Without pipefail only
        // framepack's status would count, and a failing frameview could go unnoticed.
        RunResult back = run_program("/bin/bash", {"-c",
                                                   "set -o pipefail; \"$1\" --export \"$2\" \"$3\" | "
                                                   "\"$4\" --stdin \"$2\" \"$5\" \"$6\" >/dev/null",
                                                   "bash", FRAMEVIEW_PATH, format, frames, FRAMEPACK_PATH, copy, side});
        ASSERT_EQ(back.status, 0) << back.err;
    }
};

// Records of random pictures and side data, with the tails zero as framepack writes them.
Bytes random_records(int count, unsigned seed) {
    // The same count and seed give the same bytes on each call, which the tests rely on when they
    // rebuild a file to compare with.
    std::mt19937 pick(seed);
    // Bytes that neither loop below fills stay zero. The exports do not carry them, so other
    // values there could not survive a round trip.
    Bytes file(static_cast<std::size_t>(count) * RECORD_SIZE, 0);
    for (int k = 0; k < count; ++k) {
        std::uint8_t* record = file.data() + k * RECORD_SIZE;
        for (std::size_t i = 0; i < PICTURE_USED_SIZE; ++i)
            record[i] = static_cast<std::uint8_t>(pick());
        for (std::size_t i = 0; i < SIDE_DATA_SIZE; ++i)
            record[SIDE_DATA_OFFSET + i] = static_cast<std::uint8_t>(pick());
    }
    return file;
}

TEST_F(Export, RoundTripGivesTheSameFrameFile) {
    SKIP_UNLESS_POSIX("a shell pipeline");
    ConversionFiles sample;
    ASSERT_EQ(run_program(FRAMEPACK_SAMPLE_PATH, {sample.dir / "s", "40"}).status, 0);
    // The last argument is the number of the last frame, counted from 0, so 40 makes 41 records.
    ASSERT_EQ(run_framepack({sample.frames, sample.dir / "s/side.dat", sample.dir / "s/frame", "40"}).status, 0);
    const struct {
        const char* what;
        Bytes file;
    } files[] = {{"the sample", read_file(sample.frames)}, {"random records", random_records(50, 7)}};
    // Two files in two formats make four round trips through the same three paths, each
    // overwriting what the one before left.
    for (const auto& f : files)
        for (const char* format : {"pgm", "raw"}) {
            SCOPED_TRACE(std::string(f.what) + ", " + format);
            write_file(frames, f.file);
            round_trip(format);
            EXPECT_EQ(read_file(copy), f.file);
        }
}

TEST_F(Export, FramesHoldTheFourGreysAndABlackLastRow) {
    write_file(frames, random_records(3, 11));
    // Records count from 0, so this exports the second of the three. A slip to the first or last
    // record would show in the samples.
    RunResult run = run_frameview({"--export", "pgm", "--frames", "1", frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string header = "P5\n304 40\n255\n";
    // raw_out keeps the bytes as they came, so an added carriage return would change the size. It
    // is asserted because the loop below indexes samples by position: 14 header bytes and 304 * 40
    // = 12160 samples.
    ASSERT_EQ(run.raw_out.size(), header.size() + BITMAP_ROWS * ROW_SAMPLES);
    EXPECT_EQ(run.raw_out.substr(0, header.size()), header);
    const std::string samples = run.raw_out.substr(header.size());
    const Bytes file = random_records(3, 11);
    for (std::size_t y = 0; y < BITMAP_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            const std::uint8_t packed = file[RECORD_SIZE + y * PACKED_ROW_SIZE + x / 4];
            // Four samples share a byte, the leftmost in the top two bits. For x % 4 == 1 the
            // shift is 4, so a byte 0x1B gives levels 0, 1, 2, 3 and greys 0, 85, 170, 255. Rows
            // from PACKED_ROWS on are not stored and must be black.
            const unsigned level = y < PACKED_ROWS ? (packed >> (6 - 2 * (x % 4))) & 3 : 0;
            ASSERT_EQ(static_cast<std::uint8_t>(samples[y * ROW_SAMPLES + x]), 85 * level) << y << " " << x;
        }
    // Raw frames have no header, so three records give exactly three times the samples.
    RunResult raw = run_frameview({"--export", "raw", frames});
    EXPECT_EQ(raw.raw_out.size(), 3 * BITMAP_ROWS * ROW_SAMPLES);
    RunResult side_only = run_frameview({"--export-side", "--frames", "2", frames});
    EXPECT_EQ(side_only.raw_out, std::string(file.begin() + 2 * RECORD_SIZE + SIDE_DATA_OFFSET,
                                             file.begin() + 2 * RECORD_SIZE + SIDE_DATA_OFFSET + SIDE_DATA_SIZE));
}

TEST_F(Export, StandardOutputFailuresAreToldApart) {
    SKIP_UNLESS_POSIX("/dev/full and pipes");
    write_file(frames, random_records(200, 3));  // more than a pipe holds
    const struct {
        const char* what;
        const char* script;  // $1 frameview, $2 frame file
        // 141 is 128 + 13, the shell's way of reporting death by SIGPIPE. PIPESTATUS[0] picks
        // frameview's status, as the pipeline's own would be that of head.
        int status;
        std::string err;
    } cases[] = {
        {"a full device", "exec \"$1\" --export pgm \"$2\" >/dev/full", 1,
         "frameview: standard output: cannot write: No space left on device\n"},
        {"a reader that leaves", "\"$1\" --export raw \"$2\" | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}", 141, ""},
        {"the frame file itself", "exec \"$1\" --export-side \"$2\" >>\"$2\"", 1,
         "frameview: standard output: is the frame file; send the export elsewhere\n"},
        {"the listing into the frame file", "exec \"$1\" --info \"$2\" >>\"$2\"", 1,
         "frameview: standard output: is the frame file; send the listing elsewhere\n"},
        {"the summary into the frame file", "exec \"$1\" --info --summary \"$2\" >>\"$2\"", 1,
         "frameview: standard output: is the frame file; send the listing elsewhere\n"},
        {"a closed standard output, export", "exec \"$1\" --export raw \"$2\" >&-", 1,
         "frameview: standard output: cannot write: it is closed\n"},
        {"a closed standard output, listing", "exec \"$1\" --info \"$2\" >&-", 1,
         "frameview: standard output: cannot write: it is closed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult run = run_program("/bin/bash", {"-c", c.script, "bash", FRAMEVIEW_PATH, frames});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
    }
    // The scripts append with >> because a plain > would make the shell empty the file before
    // frameview started. This shows that no case added a byte to its own input.
    EXPECT_EQ(read_file(frames), random_records(200, 3));
}

TEST_F(Export, EveryNthRecordAndTheSummary) {
    // Records 1 and 3 are silent: their side data is one value throughout.
    Bytes file = random_records(5, 5);
    // Silence means one repeated value, not zero: record 1 is filled with 128 and record 3 with 0,
    // and both must be counted.
    std::fill_n(file.begin() + 1 * RECORD_SIZE + SIDE_DATA_OFFSET, SIDE_DATA_SIZE, 128);
    std::fill_n(file.begin() + 3 * RECORD_SIZE + SIDE_DATA_OFFSET, SIDE_DATA_SIZE, 0);
    write_file(frames, file);
    RunResult summary = run_frameview({"--info", "--summary", frames});
    EXPECT_EQ(summary.status, 0) << summary.err;
    // Five records of 3584 bytes make 17920, and 0.200 seconds means 25 frames a second unless
    // --fps says otherwise; at 10 the same records last 0.500.
    EXPECT_EQ(summary.out, "records 5 duration_seconds 0.200 size_bytes 17920 tails zero silent_records 2\n");
    EXPECT_EQ(run_frameview({"--info", "--summary", "--fps", "10", frames}).out,
              "records 5 duration_seconds 0.500 size_bytes 17920 tails zero silent_records 2\n");
    // The file's records, duration and size, whichever records are looked at.
    for (const std::vector<std::string>& chosen : {std::vector<std::string>{"--every", "2"}, {"--frames", "1-2"}}) {
        std::vector<std::string> args = {"--info", "--summary"};
        args.insert(args.end(), chosen.begin(), chosen.end());
        args.push_back(frames);
        RunResult part = run_frameview(args);
        // Only the text before " tails" is compared, since what follows may depend on the records
        // chosen.
        EXPECT_EQ(part.out.substr(0, part.out.find(" tails")), "records 5 duration_seconds 0.200 size_bytes 17920")
            << ::testing::PrintToString(chosen);
    }
    // A cut last record counts in the size.
    Bytes cut = file;
    // The 100 extra bytes raise the size from 17920 to 18020 but add no record and no time.
    cut.resize(cut.size() + 100, 0);
    write_file(dir / "cut.frames", cut);
    RunResult with_cut = run_frameview({"--info", "--summary", dir / "cut.frames"});
    EXPECT_EQ(with_cut.out.substr(0, with_cut.out.find(" tails")), "records 5 duration_seconds 0.200 size_bytes 18020");

    RunResult every = run_frameview({"--info", "--every", "2", frames});
    std::string listed;
    // The first match is at the start of a line and later ones at the line break before it; from
    // either, the next space stands before the number. One character is taken, so this works for
    // record numbers below 10 only.
    for (std::size_t at = every.out.find("frame "); at != std::string::npos; at = every.out.find("\nframe ", at + 1))
        listed += every.out.substr(every.out.find(' ', at) + 1, 1);
    EXPECT_EQ(listed, "024");

    // A sheet of one record in three from a long file: still 64 at most.
    write_file(frames, frame_file_of(300));
    // One in three of 300 records leaves 100 candidates, 0 to 297. The first 64 end at 63 * 3 =
    // 189, the number in the message, and cutting the choice short is not a failure.
    RunResult sheet = run_frameview({"--every", "3", frames, dir / "sheet.png"});
    EXPECT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.err, "frameview: " + frames + ": showing 64 frames up to 189 of 300; choose others with --frames\n");
}

}  // namespace
