// End-to-end runs of the built framepack on bad input: each failure is one
// line on stderr, spoils no more than it must, and makes the exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e_helpers.h"

namespace {

// Spoils one input of a framepack run at a time and checks the exit status, the exact error text,
// the progress text and the frame file record by record. The helpers cut a record into its picture
// block and its side block and build the expected form of each, so a test can show that damage to
// one leaves the other alone. The tables pair a way of spoiling with its message. Their loops
// share one folder, so a case first puts back or clears what the case before it changed.
Bytes picture_of(const Bytes& frame_file, std::size_t k) {
    auto from = frame_file.begin() + static_cast<long>(k * RECORD_SIZE);
    return Bytes(from, from + PICTURE_BLOCK_SIZE);
}

// Takes the whole block, not just the side data in it, so the filler after the data is compared
// too.
Bytes side_block_of(const Bytes& frame_file, std::size_t k) {
    auto from = frame_file.begin() + static_cast<long>(k * RECORD_SIZE + SIDE_DATA_OFFSET);
    return Bytes(from, from + SIDE_BLOCK_SIZE);
}

// The record is built with no side data, and only its picture block is kept.
Bytes picture_for(const Bytes& bitmap) {
    Bytes record = expected_record(bitmap, {});
    return Bytes(record.begin(), record.begin() + PICTURE_BLOCK_SIZE);
}

// The side block for side-data bytes [from, to), zero-filled after them.
Bytes side_block_for(const Bytes& side, std::size_t from, std::size_t to) {
    // Needs from <= to <= side.size() and a range no longer than the block. An empty range gives a
    // block of zeros.
    Bytes block(SIDE_BLOCK_SIZE, 0);
    std::copy(side.begin() + static_cast<long>(from), side.begin() + static_cast<long>(to), block.begin());
    return block;
}

// The fixture is built anew for each test, so a test may spoil the files without harm to the next.
class Failure : public ::testing::Test, protected ConversionFiles {
protected:
    Bytes side_bytes;

    void SetUp() override {
        // Twenty frames' worth is more than the tests that keep this file use, so a complaint
        // about short side data cannot mix with the one expected.
        side_bytes = side_data(20 * SIDE_DATA_SIZE);
        write_file(side, side_bytes);
    }
};

// A row names the frame to damage and how. The lambdas in the table capture nothing, which is what
// lets them be stored as plain function pointers.
struct BadBitmap {
    const char* what;
    int bad_frame;
    void (*spoil)(const std::string& path);
    const char* message;  // after "framepack: NAME: "
};

// Frame 0 appears twice because it has no previous picture to repeat. 12213 bytes is the longest
// bitmap that is still too short.
const BadBitmap BAD_BITMAPS[] = {
    {"missing in frame 3", 3, [](const std::string& p) { std::filesystem::remove(p); },
     "cannot open: No such file or directory"},
    {"missing in frame 0", 0, [](const std::string& p) { std::filesystem::remove(p); },
     "cannot open: No such file or directory"},
    {"1000 bytes in frame 2", 2,
     [](const std::string& p) { std::filesystem::resize_file(p, 1000); }, "too short: 1000 of 12214 bytes"},
    {"12213 bytes in frame 0", 0,
     [](const std::string& p) { std::filesystem::resize_file(p, BITMAP_SIZE - 1); },
     "too short: 12213 of 12214 bytes"},
    {"empty in frame 4", 4, [](const std::string& p) { std::filesystem::resize_file(p, 0); },
     "too short: 0 of 12214 bytes"},
    {"a directory in frame 1", 1,
     [](const std::string& p) {
         // A folder cannot be created where a file of that name stands, so the file goes first.
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
     },
     FOLDER_READ_FAILURE},
};

TEST_F(Failure, BadBitmapRepeatsThePreviousPictureForItsOwnFrameOnly) {
    const int last = 5;
    for (const auto& c : BAD_BITMAPS) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(bitmap(c.bad_frame));
        // Writing the bitmaps again for each row restores those that an earlier row removed or
        // cut.
        write_patterned_bitmaps(last);
        c.spoil(bitmap(c.bad_frame));

        RunResult run = run_framepack({frames, side, prefix, std::to_string(last)});

        EXPECT_EQ(run.status, 1);
        // The progress text is that of a full run: a bad bitmap does not stop the frames after it.
        EXPECT_EQ(run.out, progress_text(last));
        EXPECT_EQ(run.err, "framepack: " + bitmap(c.bad_frame) + ": " + c.message + "\n");
        Bytes frame_file = read_file(frames);
        ASSERT_EQ(frame_file.size(), (last + 1) * RECORD_SIZE);
        for (int k = 0; k <= last; ++k) {
            // With frame 3 bad, record 3 holds picture 2 and record 4 is back to picture 4. With
            // frame 0 bad, record 0 is blank.
            Bytes expected = k != c.bad_frame ? picture_for(patterned_bitmap(k))
                             : k == 0         ? Bytes(PICTURE_BLOCK_SIZE, 0)
                                              : picture_for(patterned_bitmap(k - 1));
            EXPECT_EQ(picture_of(frame_file, k), expected) << "frame " << k;
            // Side data moves on by one slice a frame even where the picture is repeated, so sound
            // and picture positions stay matched.
            EXPECT_EQ(side_block_of(frame_file, k),
                      side_block_for(side_bytes, k * SIDE_DATA_SIZE, (k + 1) * SIDE_DATA_SIZE))
                << "frame " << k;
        }
    }
}

TEST_F(Failure, EveryBadBitmapIsReportedAndGoodOnesStillConvert) {
    write_patterned_bitmaps(4);
    std::filesystem::remove(bitmap(1));
    std::filesystem::remove(bitmap(3));

    RunResult run = run_framepack({frames, side, prefix, "4"});

    EXPECT_EQ(run.status, 1);
    // One line for each bad bitmap, in frame order.
    EXPECT_EQ(run.err, "framepack: " + bitmap(1) + ": cannot open: No such file or directory\n" +
                           "framepack: " + bitmap(3) + ": cannot open: No such file or directory\n");
    Bytes frame_file = read_file(frames);
    EXPECT_EQ(picture_of(frame_file, 1), picture_for(patterned_bitmap(0)));
    EXPECT_EQ(picture_of(frame_file, 2), picture_for(patterned_bitmap(2)));
    // Frame 3 repeats picture 2, the latest good one, not the picture that was repeated for frame
    // 1.
    EXPECT_EQ(picture_of(frame_file, 3), picture_for(patterned_bitmap(2)));
    EXPECT_EQ(picture_of(frame_file, 4), picture_for(patterned_bitmap(4)));
}

struct ShortSide {
    std::size_t length;
    int last;
    const char* message;  // after "framepack: NAME: "
};

const ShortSide SHORT_SIDES[] = {
    {1062, 4, "too short: ends after 1062 bytes, in frame 2; side data from there on is zero"},
    {0, 2, "too short: ends after 0 bytes, in frame 0; side data from there on is zero"},
    {962, 3, "too short: ends after 962 bytes, in frame 2; side data from there on is zero"},
};

TEST_F(Failure, SideDataThatRunsOutIsZeroAfterItsEnd) {
    for (const auto& c : SHORT_SIDES) {
        SCOPED_TRACE("side data of " + std::to_string(c.length) + " bytes");
        write_patterned_bitmaps(c.last);
        // Cut from side_bytes, which stays whole for the next row.
        Bytes short_side(side_bytes.begin(), side_bytes.begin() + static_cast<long>(c.length));
        write_file(side, short_side);

        RunResult run = run_framepack({frames, side, prefix, std::to_string(c.last)});

        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, progress_text(c.last));
        // The message comes once, at the frame where the data ends. With 1062 bytes and last frame
        // 4, frames 3 and 4 lack side data too but add no line.
        EXPECT_EQ(run.err, "framepack: " + side + ": " + c.message + "\n");
        Bytes frame_file = read_file(frames);
        ASSERT_EQ(frame_file.size(), (c.last + 1) * RECORD_SIZE);
        for (int k = 0; k <= c.last; ++k) {
            // Both ends are held to the length of the file. The frame in which the data ends gets
            // a partial range, and later frames get from == to and so a block of zeros; with 0
            // bytes that is so from frame 0 on.
            std::size_t from = std::min(c.length, k * SIDE_DATA_SIZE);
            std::size_t to = std::min(c.length, (k + 1) * SIDE_DATA_SIZE);
            EXPECT_EQ(side_block_of(frame_file, k), side_block_for(short_side, from, to)) << "frame " << k;
            EXPECT_EQ(picture_of(frame_file, k), picture_for(patterned_bitmap(k))) << "frame " << k;
        }
    }
}

TEST_F(Failure, UnreadableSideDataGivesZeroSideBlocks) {
    struct {
        const char* what;
        void (*spoil)(const std::string& path);
        const char* message;
    } cases[] = {
        {"missing", [](const std::string& p) { std::filesystem::remove(p); },
         "cannot open: No such file or directory"},
        {"a directory",
         [](const std::string& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         },
         FOLDER_READ_FAILURE},
    };
    write_patterned_bitmaps(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The path may hold a file, nothing or a folder by now, and remove_all copes with each.
        // The remove inside spoil then finds nothing, which is not an error.
        std::filesystem::remove_all(side);
        c.spoil(side);

        RunResult run = run_framepack({frames, side, prefix, "2"});

        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, progress_text(2));
        EXPECT_EQ(run.err, "framepack: " + side + ": " + c.message + "\n");
        Bytes frame_file = read_file(frames);
        ASSERT_EQ(frame_file.size(), 3 * RECORD_SIZE);
        for (int k = 0; k <= 2; ++k) {
            // With no side data at all the records are still written, with their pictures in
            // place.
            EXPECT_EQ(side_block_of(frame_file, k), Bytes(SIDE_BLOCK_SIZE, 0));
            EXPECT_EQ(picture_of(frame_file, k), picture_for(patterned_bitmap(k)));
        }
    }
}

TEST_F(Failure, FrameFileThatCannotBeCreatedStopsBeforeTheFirstFrame) {
    std::filesystem::create_directory(dir / "existing");
    struct {
        std::string name;
        const char* message;
    } cases[] = {
        {dir / "no-such-folder/out.frames", "cannot create: No such file or directory"},
        {dir / "existing", FOLDER_CREATE_FAILURE},
    };
    write_patterned_bitmaps(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = run_framepack({c.name, side, prefix, "2"});
        EXPECT_EQ(run.status, 1);
        // Not even the first progress line may appear, since the frame file is opened before any
        // frame is converted.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "framepack: " + c.name + ": " + c.message + "\n");
    }
    // framepack must not make missing parent folders for its output.
    EXPECT_FALSE(file_exists(dir / "no-such-folder"));
}

TEST_F(Failure, FullDeviceIsReportedAndEndsTheRun) {
    SKIP_UNLESS_POSIX("/dev/full");
    // The stream buffer fills within the first 40 frames; every input they
    // need is there, so the write failure is the only thing to report.
    write_patterned_bitmaps(40);
    write_file(side, side_data(41 * SIDE_DATA_SIZE));
    // With no end to the frames, only stopping at the failed write ends this run.
    RunResult run = run_framepack({"/dev/full", side, prefix, "2147483647"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack: /dev/full: cannot write: No space left on device\n");
    // How far the run gets depends on buffering, so only the start of the progress text is fixed.
    // rfind from position 0 returns 0 just when the text begins with it.
    EXPECT_EQ(run.out.rfind(progress_text(0), 0), 0u);
}

}  // namespace
