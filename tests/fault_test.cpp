// Faults injected into whole runs of the built framepack: a file size limit
// moved one step further each round, bitmaps whose lengths change from frame
// to frame, names at and past what the file system takes, a reader of the
// progress text that goes away, a low limit on open files, and closes that
// fail as a network file system's may.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e_helpers.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Runs the built framepack, and once frameview, as child processes on small sets of made-up
// inputs, then checks exit status, messages and the bytes left on disk. The tests build the
// expected frame file from the same helpers that make the inputs, so a run is compared byte for
// byte. Limits and preloads are set inside a shell that then runs the program, which keeps them
// off the test process itself. The pattern behind most checks is that a bad bitmap costs a message
// and status 1, while its frame still gets a record.
constexpr int FILE_SIZE_BLOCK = 512;  // the unit of the shell's ulimit -f

class Fault : public ::testing::Test, protected ConversionFiles {};

TEST_F(Fault, FileSizeLimitStoppedAtEveryStepLeavesWholeRecordsOfTheCleanFile) {
    SKIP_UNLESS_POSIX("a shell's ulimit -f");
    const int last = 59;
    const Bytes expected = write_patterned_conversion(last);
    Bytes stream;
    // Joins the samples in frame order, so the raw stream carries the same pictures as the bitmaps
    // and both ways can be held to the one expected file.
    for (int k = 0; k <= last; ++k) {
        const Bytes samples = samples_of(patterned_bitmap(k));
        stream.insert(stream.end(), samples.begin(), samples.end());
    }
    write_file(dir / "frames.raw", stream);
    const int whole_file_blocks = static_cast<int>(expected.size()) / FILE_SIZE_BLOCK;
    // Makes the division above exact. With 7 blocks to a record, the 60 records come to 420
    // blocks.
    ASSERT_EQ(expected.size() % FILE_SIZE_BLOCK, 0u);
    const struct {
        const char* what;
        std::string script;
    } ways[] = {
        {"bitmaps", "exec \"$2\" \"$3\" \"$4\" \"$5\" \"$6\""},
        {"a raw stream", "exec \"$2\" --stdin raw \"$3\" \"$4\" \"$6\" < \"$7\""},
    };
    for (const auto& way : ways) {
        // The limit is raised a step each round, so it falls on record
        // boundaries (every 7 blocks), inside records and on the stream
        // buffer's edge, until the whole file fits.
        for (int blocks = 1; blocks <= whole_file_blocks; blocks += blocks < 140 ? 1 : 9) {
            SCOPED_TRACE(std::string(way.what) + ", ulimit -f " + std::to_string(blocks));
            // An ignored signal stays ignored across exec, so a write past the limit fails with an
            // error framepack can report; without the trap, SIGXFSZ would kill it. Both scripts
            // get the same values: $7 is used by the raw stream alone, and $5, the prefix, by the
            // bitmaps alone.
            RunResult run = run_shell("ulimit -f \"$1\" && trap '' XFSZ && " + way.script,
                                      {std::to_string(blocks), FRAMEPACK_PATH, frames, side, prefix,
                                       std::to_string(last), dir / "frames.raw"});
            Bytes written = read_file(frames);
            const std::size_t limit = static_cast<std::size_t>(blocks) * FILE_SIZE_BLOCK;
            // Also guards the std::equal below, which reads as many bytes of expected as were
            // written: the loop keeps the limit within expected's size.
            ASSERT_LE(written.size(), limit);
            // At 10 blocks, for instance, 5120 bytes are allowed but a second 3584-byte record
            // does not fit, so the file may hold one record but not one and a part.
            ASSERT_EQ(written.size() % RECORD_SIZE, 0u) << "a record cut short";
            ASSERT_TRUE(std::equal(written.begin(), written.end(), expected.begin()))
                << "the bytes written are not the start of the clean frame file";
            // rfind from position 0 asks whether the full progress text starts with what was
            // printed; printing nothing passes too.
            EXPECT_EQ(progress_text(last).rfind(run.out, 0), 0u);
            if (limit >= expected.size()) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(written, expected);
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, "framepack: " + frames + ": cannot write: File too large\n");
            }
        }
    }
}

TEST_F(Fault, BitmapsOfMixedLengthsEachStandOnTheirOwn) {
    // One entry per frame. Frames 1, 3 and 5 are too short and repeat the pictures of 0, 2 and 4;
    // frames 2 and 4 are longer than needed and must be taken without complaint.
    const std::size_t lengths[] = {BITMAP_SIZE, BITMAP_SIZE - 1, 3 * BITMAP_SIZE, 0, BITMAP_SIZE + 1,
                                   1, BITMAP_SIZE};
    const int last = static_cast<int>(std::size(lengths)) - 1;
    Bytes side_bytes = side_data(SIDE_DATA_SIZE * std::size(lengths));
    write_file(side, side_bytes);
    std::string expected_err;
    Bytes expected;
    Bytes picture_source(BITMAP_SIZE, 0);  // the last complete bitmap: frame 0 finds none
    for (int k = 0; k <= last; ++k) {
        Bytes bytes = patterned_bitmap(k);
        // Cuts the pattern short or pads it with 0x5A, so the long bitmaps carry nonzero bytes
        // after the picture.
        bytes.resize(lengths[k], 0x5A);
        write_file(bitmap(k), bytes);
        if (lengths[k] >= BITMAP_SIZE)
            picture_source = bytes;
        else
            expected_err += "framepack: " + bitmap(k) + ": too short: " + std::to_string(lengths[k]) +
                            " of 12214 bytes\n";
        // The side data is picked by frame number even when the bitmap failed, so a bad bitmap
        // must not shift the slices of later frames.
        Bytes record = expected_record(picture_source, side_slice(side_bytes, static_cast<std::size_t>(k)));
        expected.insert(expected.end(), record.begin(), record.end());
    }

    RunResult run = run_framepack({frames, side, prefix, std::to_string(last)});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected_err);
    EXPECT_EQ(run.out, progress_text(last));
    EXPECT_EQ(read_file(frames), expected);
}

TEST_F(Fault, PrefixOf4000CharactersThroughNestedFolders) {
    SKIP_UNLESS_POSIX("names past 259 characters (Windows refuses them; see WindowsNames)");
    // Folders of 200 characters each until the prefix is 4000 characters.
    std::string folder = dir.path();
    // Each round adds a slash and 194 to 200 letters, under the usual 255-byte limit for one name.
    // The loop leaves folder at 3989 characters at most, so there is always room for the slash and
    // at least ten letters of file name.
    while (folder.size() + 1 + 200 < 4000 - 10)
        folder += "/" + std::string(200 - (folder.size() % 7), 'd');
    std::filesystem::create_directories(folder);
    std::string long_prefix = folder + "/";
    // Adds at most 210 letters, so with "0.bmp" the last name stays within 215 characters and the
    // whole path is 4005, below Linux's 4096.
    long_prefix += std::string(4000 - long_prefix.size(), 'p');
    ASSERT_EQ(long_prefix.size(), 4000u);
    write_file(long_prefix + "0.bmp", patterned_bitmap(0));
    write_file(long_prefix + "1.bmp", patterned_bitmap(1));
    const Bytes side_bytes = side_data(2 * SIDE_DATA_SIZE);
    write_file(side, side_bytes);

    RunResult run = run_framepack({frames, side, long_prefix, "1"});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(frames), expected_patterned_frames(1, side_bytes));
}

TEST_F(Fault, NamesTooLongForTheFileSystemAreReported) {
    SKIP_UNLESS_POSIX("the POSIX file system's name limits (see WindowsNames)");
    write_file(side, side_data(2 * SIDE_DATA_SIZE));
    const std::string long_component = dir / std::string(300, 'n');  // past any file name limit
    // Repeated slashes count as one, so this names a plain entry in the folder and only the length
    // of the string can make it fail.
    const std::string long_path = dir.path() + std::string(5000, '/') + "p";  // past any path limit
    for (const std::string& too_long : {long_component, long_path}) {
        SCOPED_TRACE(too_long.size());
        RunResult run = run_framepack({frames, side, too_long, "1"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: " + too_long + "0.bmp: cannot open: File name too long\n" +
                               "framepack: " + too_long + "1.bmp: cannot open: File name too long\n");
        // No bitmap could be opened, not even for frame 0, yet both records are written.
        EXPECT_EQ(read_file(frames).size(), 2 * RECORD_SIZE);

        // The same name as the frame file is fatal: one message, and no progress printed.
        run = run_framepack({too_long, side, prefix, "1"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: " + too_long + ": cannot create: File name too long\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Fault, ReaderThatClosesTheProgressPipeEarlyStopsNothing) {
    SKIP_UNLESS_POSIX("SIGPIPE");
    // Progress text well past a pipe's buffer, so framepack must write after
    // the reader has gone.  Ten bitmaps, linked under every frame's name.
    const int last = 6999;
    write_file(side, side_data(static_cast<std::size_t>(last + 1) * SIDE_DATA_SIZE));
    for (int k = 0; k < 10; ++k)
        write_bitmap(dir.path(), "pattern" + std::to_string(k), patterned_bitmap(k));
    // Links keep this cheap: 7000 copies of 12214 bytes would take about 85 MB. Frame 6999, for
    // one, shares pattern9.
    for (int k = 0; k <= last; ++k)
        std::filesystem::create_hard_link(dir / ("pattern" + std::to_string(k % 10)),
                                          bitmap(k));
    RunResult clean = run_framepack({dir / "clean.frames", side, prefix, std::to_string(last)});
    ASSERT_EQ(clean.status, 0) << clean.err;
    // With a shorter text the pipe could swallow everything, and the run below would prove
    // nothing.
    ASSERT_GT(clean.out.size(), 64u * 1024);

    // PIPESTATUS belongs to bash, hence no plain sh. The pipeline's own status would be head's;
    // element 0 is framepack's. The word "bash" fills $0, so the program is $1.
    RunResult run = run_program("/bin/bash", {"-c", "\"$1\" \"$2\" \"$3\" \"$4\" \"$5\" | head -c 5 >/dev/null; exit ${PIPESTATUS[0]}",
                                              "bash", FRAMEPACK_PATH, frames, side, prefix, std::to_string(last)});

    EXPECT_EQ(run.status, 0) << "128 + 13 is death by SIGPIPE; " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(read_file(frames) == read_file(dir / "clean.frames"));
}

TEST_F(Fault, LongRunWithEveryKindOfBadBitmapLeaksNoOpenFile) {
    SKIP_UNLESS_POSIX("a shell's ulimit -n");
    const int open_file_limit = 32;
    // Makes 97 frames against 32 descriptors, so keeping one open for each bitmap would run out
    // well before the end.
    const int last = 3 * open_file_limit;
    const Bytes side_bytes = side_data(static_cast<std::size_t>(last + 1) * SIDE_DATA_SIZE);
    write_file(side, side_bytes);
    Bytes expected;
    std::string expected_err;
    Bytes picture_source = patterned_bitmap(0);
    for (int k = 0; k <= last; ++k) {
        const std::string name = bitmap(k);
        const char* failure = nullptr;
        // No file is made here, so the open itself fails. Frame 3 repeats frame 2's picture, while
        // 5 and 6, bad in a row, both repeat frame 4's.
        if (k % 7 == 3) {
            failure = "cannot open: No such file or directory";
        } else if (k % 7 == 5) {
            write_file(name, Bytes(100, 1));
            failure = "too short: 100 of 12214 bytes";
        } else if (k % 7 == 6) {
            // A directory can be opened for reading on POSIX but not read, so this failure comes
            // with a descriptor already held.
            std::filesystem::create_directory(name);
            failure = "cannot read: Is a directory";
        } else {
            picture_source = patterned_bitmap(k);
            write_file(name, picture_source);
        }
        if (failure != nullptr)
            expected_err += "framepack: " + name + ": " + failure + "\n";
        Bytes record = expected_record(picture_source, side_slice(side_bytes, static_cast<std::size_t>(k)));
        expected.insert(expected.end(), record.begin(), record.end());
    }

    RunResult run = run_shell("ulimit -n \"$1\" && exec \"$2\" \"$3\" \"$4\" \"$5\" \"$6\"",
                              {std::to_string(open_file_limit), FRAMEPACK_PATH, frames, side, prefix,
                               std::to_string(last)});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected_err);
    EXPECT_EQ(read_file(frames), expected);
}

// frameview's picture whose last close fails (a deferred write error) is
// no picture: said, removed, and the older picture kept.
TEST_F(Fault, PictureWhoseCloseFailsIsSaidAndLeavesTheOlderOne) {
#if !defined(FAIL_CLOSE_PRELOAD) || !defined(FRAMEVIEW_PATH)
    GTEST_SKIP() << "needs LD_PRELOAD and frameview";
#else
    write_file(frames, write_patterned_conversion(3));
    for (const char* picture : {"sheet.png", "moving.gif"}) {
        SCOPED_TRACE(picture);
        const std::string out = dir / picture;
        write_file(out, Bytes(5, 0x42));
        std::vector<std::string> args = {"--scale", "1", frames, out};
        if (std::string(picture).find(".gif") != std::string::npos)
            args.insert(args.begin(), "--animate");
        // The ${...:+...} part keeps options already set, followed by a colon, and adds nothing
        // when there are none. Turning the link order check off lets a sanitized build start with
        // another library preloaded ahead of its runtime.
        std::string script = "FRAMEPACK_FAIL_CLOSE=\"$1\" LD_PRELOAD=\"$2\" "
                             "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" exec \"$3\"";
        // The quotes around $1 keep the shell from expanding the star, so the pattern arrives as
        // written. It matches the temporary names counted below, while the message must still name
        // the picture asked for.
        std::vector<std::string> values = {dir / ".fp*", FAIL_CLOSE_PRELOAD, FRAMEVIEW_PATH};
        for (const std::string& arg : args) {
            values.push_back(arg);
            // The first argument becomes $4 and the GIF's last one $8. Past $9 the shell would
            // need braces, since "$10" reads as $1 and a zero.
            script += " \"$" + std::to_string(values.size()) + "\"";
        }
        RunResult run = run_shell(script, values);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "frameview: " + out + ": cannot write: Input/output error\n");
        EXPECT_EQ(read_file(out), Bytes(5, 0x42));
        std::size_t left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            left += entry.path().filename().string().rfind(".fp", 0) == 0;
        EXPECT_EQ(left, 0u);
    }
#endif
}

TEST_F(Fault, CloseThatFailsIsReported) {
#ifndef FAIL_CLOSE_PRELOAD
    GTEST_SKIP() << "skipped on Windows: needs LD_PRELOAD";
#else
    const Bytes expected = write_patterned_conversion(3);
    struct {
        const char* what;
        std::string failing;  // the file whose close fails
    } cases[] = {
        {"the frame file", frames},
        {"the side-data file", side},
        {"a bitmap", prefix + "2.bmp"},
    };
    // Each round writes the frame file anew from the same inputs; the closing 3 in the command is
    // the last frame and must match the conversion written above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A sanitizer's runtime wants to come first; the stand-in must.
        RunResult run = run_shell(
            "FRAMEPACK_FAIL_CLOSE=\"$1\" LD_PRELOAD=\"$2\" "
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
            "exec \"$3\" \"$4\" \"$5\" \"$6\" 3",
            {c.failing, FAIL_CLOSE_PRELOAD, FRAMEPACK_PATH, frames, side, prefix});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: " + c.failing + ": cannot close: Input/output error\n");
        // Only the close failed, so all four records must be there, including frame 2's own
        // picture when its bitmap is the one that fails.
        EXPECT_EQ(read_file(frames), expected);
    }
#endif
}

}  // namespace
