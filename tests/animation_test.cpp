// Show that frameview --animate writes a GIF that plays the frame file: it
// is decoded with giflib and composed frame over frame as a viewer does,
// every pixel of every frame is compared with the records' levels, the
// delays add up to the exact time at the frame rate, it loops forever, and
// bad input or output is reported with nothing half-written left behind.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "frame_model.h"

namespace {

// Runs frameview --animate as a separate program on generated frame files and checks its exit
// status, its messages and the GIF it leaves. play_gif decodes that GIF into a Played: the full
// screen after each frame, plus delays, sub-image sizes, palette and looping. expect_screens_show
// then compares the screens with a level function, the same one that made the records. The fixture
// supplies the paths, and the later tests cover refused input, failed writes, wrong options and
// the GIF in the docs.
constexpr int FRAME_W = 304, FRAME_H = 39;

// What a viewer shows, frame by frame: palette indices of the whole screen.
struct Played {
    int width = 0, height = 0;
    // One full copy per frame, row by row, so that a frame can be checked without replaying those
    // before it.
    std::vector<std::vector<std::uint8_t>> screens;
    std::vector<int> delays;           // hundredths of a second
    std::vector<long> stored_pixels;   // the size of each frame's sub-image
    std::vector<std::uint8_t> palette;  // r, g, b per entry
    bool loops_forever = false;
};

// The loop request takes two consecutive blocks: the 11-byte application name, then three bytes, a
// 1 and a 16-bit repeat count whose value 0 means forever. The loop stops one short of `count`
// because each step also looks at the block after.
bool is_loop_forever(const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; ++i)
        if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
            std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0 && blocks[i + 1].ByteCount == 3 &&
            blocks[i + 1].Bytes[0] == 1 && blocks[i + 1].Bytes[1] == 0 && blocks[i + 1].Bytes[2] == 0)
            return true;
    return false;
}

// A file that cannot be opened or decoded is recorded as a test failure, but the caller carries on
// with an empty result. Callers therefore assert the number of screens or delays before they index
// into them.
Played play_gif(const std::string& path) {
    Played played;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "cannot open GIF " << path << ": " << GifErrorString(error);
        return played;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "cannot decode GIF " << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return played;
    }
    played.width = gif->SWidth;
    played.height = gif->SHeight;
    if (gif->SColorMap != nullptr)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            played.palette.insert(played.palette.end(), {c.Red, c.Green, c.Blue});
        }
    // The loop request is looked for among the extensions giflib attaches to the first image, so a
    // GIF without images counts as not looping.
    played.loops_forever = gif->ImageCount > 0 &&
                           is_loop_forever(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
    // Carried from frame to frame, as a viewer's screen is. It starts as palette index 0, which is
    // also the level of black, so a first frame that left black pixels out would still look right
    // here; stored_pixels is what shows that.
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(played.width) * played.height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        // Zeroed so that a frame without a control block fails the two checks below: neither
        // expected value is 0.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        // Painting each sub-image over the previous screen is right only if frames stay in place
        // after their delay and no index is see-through; these two checks hold the GIF to that.
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << "frame " << i;
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR) << "frame " << i;
        EXPECT_LE(d.Left + d.Width, played.width);
        EXPECT_LE(d.Top + d.Height, played.height);
        // RasterBits holds only the sub-image, in rows of d.Width, while the screen has rows of
        // played.width; Left and Top shift one onto the other.
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
                screen[static_cast<std::size_t>((d.Top + y) * played.width + d.Left + x)] =
                    image.RasterBits[y * d.Width + x];
        played.screens.push_back(screen);
        played.delays.push_back(control.DelayTime);
        played.stored_pixels.push_back(static_cast<long>(d.Width) * d.Height);
    }
    DGifCloseFile(gif, &error);
    return played;
}


// Frames 0-1 differ everywhere, 2 is 1 again, 3 changes a small block, 4 is 3 again.
unsigned moving_block(int k, std::size_t y, std::size_t x) {
    // Record 0 uses another pattern than the rest, so the step to record 1 redraws the whole
    // screen.
    if (k == 0)
        return frame_pattern(0, y, x);
    // 10 columns by 5 rows, the 50 pixels that the stored size of frame 3 is checked against.
    const bool in_block = x >= 100 && x < 110 && y >= 20 && y < 25;
    // 3 - v never equals v for a whole number, so every pixel of the block changes and the changed
    // area is exactly the block.
    return k >= 3 && in_block ? 3u - frame_pattern(1, y, x) : frame_pattern(1, y, x);
}

// Screen i is compared with record first_frame + i, so a GIF of a range is checked against the
// records' own numbers. Each record pixel must fill a square of `scale` by `scale`: at scale 3,
// screen columns 0 to 2 all show record column 0. A wrong size ends only this function, not the
// test that called it.
void expect_screens_show(const Played& played, int scale, int first_frame, const FrameLevels& level) {
    ASSERT_EQ(played.width, FRAME_W * scale);
    ASSERT_EQ(played.height, FRAME_H * scale);
    for (std::size_t i = 0; i < played.screens.size(); ++i) {
        int mismatches = 0;
        for (int py = 0; py < played.height; ++py)
            for (int px = 0; px < played.width; ++px) {
                unsigned expected = level(first_frame + static_cast<int>(i), static_cast<std::size_t>(py / scale),
                                          static_cast<std::size_t>(px / scale));
                unsigned shown = played.screens[i][static_cast<std::size_t>(py * played.width + px)];
                // Mismatches are counted per frame and only the first three are printed, so a
                // wholly wrong frame does not flood the output.
                if (shown != expected && ++mismatches <= 3)
                    ADD_FAILURE() << "frame " << i << " pixel " << px << "," << py << " is " << shown
                                  << ", not " << expected;
            }
    }
}

class Animation : public ::testing::Test {
protected:
    // Must stay declared before the two paths, whose initializers use it. GoogleTest builds a new
    // fixture for each test, so no test sees another's members.
    TempDir dir;
    std::string frames = dir / "in.frames";
    std::string gif = dir / "out.gif";
};

TEST_F(Animation, EveryFrameShowsItsLevelsForItsShareOfTheTime) {
    const int count = 7;
    write_file(frames, frame_file_from(count, moving_block));
    struct {
        int scale;  // 0: the default
        int fps;    // 0: the default
        // Each delay is the difference between rounded end times, so rounding never adds up. At 7
        // fps the frames end at 14, 29, 43, 57, 71, 86 and 100, which gives 14, 15, 14, 14, 14,
        // 15, 14.
        std::vector<int> delays;
    } cases[] = {
        {0, 0, {4, 4, 4, 4, 4, 4, 4}},   // scale 2, 25 fps
        {1, 30, {3, 4, 3, 3, 4, 3, 3}},  // frame k ends at round(100 (k + 1) / 30)
        {3, 7, {14, 15, 14, 14, 14, 15, 14}},
        {1, 100, {1, 1, 1, 1, 1, 1, 1}},
        {1, 1, {100, 100, 100, 100, 100, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", fps " + std::to_string(c.fps));
        std::vector<std::string> args = {"--animate"};
        if (c.scale != 0)
            args.insert(args.end(), {"--scale", std::to_string(c.scale)});
        if (c.fps != 0)
            args.insert(args.end(), {"--fps", std::to_string(c.fps)});
        args.insert(args.end(), {frames, gif});
        RunResult run = run_frameview(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");

        Played played = play_gif(gif);
        // Fatal, since the checks below index up to frame 4.
        ASSERT_EQ(played.screens.size(), static_cast<std::size_t>(count));
        expect_screens_show(played, c.scale == 0 ? 2 : c.scale, 0, moving_block);
        EXPECT_EQ(played.delays, c.delays);
        const int fps = c.fps == 0 ? 25 : c.fps;
        // The total length rounded to the nearest hundredth in whole numbers: 7 frames at 30 fps
        // give (700 + 15) / 30 = 23.
        EXPECT_EQ(std::accumulate(played.delays.begin(), played.delays.end(), 0), (100 * count + fps / 2) / fps);
        EXPECT_TRUE(played.loops_forever);
        // Four greys 85 apart in index order, so a palette index is itself the level;
        // expect_screens_show relies on this when it compares the two directly.
        EXPECT_EQ(played.palette, (std::vector<std::uint8_t>{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
        // Only what changed is stored: the block, and one pixel for a repeat.
        const int scale = c.scale == 0 ? 2 : c.scale;
        EXPECT_EQ(played.stored_pixels[0], FRAME_W * FRAME_H * scale * scale);
        EXPECT_EQ(played.stored_pixels[2], 1);
        // Grows with the square of the scale: 50 pixels at scale 1, 200 at scale 2, 450 at scale
        // 3.
        EXPECT_EQ(played.stored_pixels[3], 10 * 5 * scale * scale);
        EXPECT_EQ(played.stored_pixels[4], 1);
    }
}

// The slowest rate a GIF's 16-bit delays hold: each delay whole, none
// wrapped or cut.
TEST_F(Animation, SlowestRateKeepsEveryDelayWhole) {
    write_file(frames, frame_file_from(3, moving_block));
    // 100 / 0.0016 is 62500 hundredths a frame, just under the 65535 that 16 bits hold; 0.0015
    // would already need 66667.
    RunResult run = run_frameview({"--animate", "--fps", "0.0016", frames, gif});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(play_gif(gif).delays, (std::vector<int>{62500, 62500, 62500}));
}

TEST_F(Animation, FramesOptionPlaysThatRangeFromAWholeFirstFrame) {
    write_file(frames, frame_file_of(6));
    RunResult run = run_frameview({"--animate", "--scale", "1", "--frames", "2-4", frames, gif});
    ASSERT_EQ(run.status, 0) << run.err;
    Played played = play_gif(gif);
    // The range includes both ends and counts records from 0: records 2, 3 and 4.
    ASSERT_EQ(played.screens.size(), 3u);
    // The first screen must show record 2 completely, although the GIF holds nothing of records 0
    // and 1 to build on.
    expect_screens_show(played, 1, 2, [](int k, std::size_t y, std::size_t x) { return frame_pattern(k, y, x); });
}

// Records that are black but for a small block, which moves: a first GIF
// frame stored as only what differs from black would be that block, and
// viewers would show the rest of the screen transparent.
unsigned small_block(int k, std::size_t y, std::size_t x) {
    // Moves 5 columns a record and starts over every 50: record 49 begins at column 255, record 50
    // at 10 again, and record 65 at 85. The block is 4 wide, so it stays inside the 304 columns
    // and never overlaps its place in the record before.
    const std::size_t left = 10 + static_cast<std::size_t>(k % 50) * 5;
    return x >= left && x < left + 4 && y >= 10 && y < 14 ? 2u : 0u;
}

TEST_F(Animation, EveryRecordIsPlayedFromAFirstFrameStoredWhole) {
    // More records than a contact sheet shows by default, which caps
    // nothing here; and a range that starts on a later record.
    const int count = 70;
    write_file(frames, frame_file_from(count, small_block));
    const struct {
        std::vector<std::string> range;
        int first, frames;
    } cases[] = {{{}, 0, count}, {{"--frames", "65-69"}, 65, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::string> args = {"--animate", "--scale", "1"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        args.insert(args.end(), {frames, gif});
        RunResult run = run_frameview(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Played played = play_gif(gif);
        ASSERT_EQ(played.screens.size(), static_cast<std::size_t>(c.frames));
        // The comparison of screens cannot stand in for this check: play_gif starts from black, so
        // a first frame cropped to the 16 pixels of the block would pass it.
        EXPECT_EQ(played.stored_pixels[0], FRAME_W * FRAME_H);
        expect_screens_show(played, 1, c.first, small_block);
    }
}

TEST_F(Animation, RepeatedRecordsKeepTheTotalTimeExact) {
    // Ten identical records at 3 fps: 333 hundredths of a second in all.
    write_file(frames, frame_file_from(10, [](int, std::size_t y, std::size_t x) { return frame_pattern(4, y, x); }));
    RunResult run = run_frameview({"--animate", "--fps", "3", frames, gif});
    ASSERT_EQ(run.status, 0) << run.err;
    Played played = play_gif(gif);
    ASSERT_EQ(played.delays.size(), 10u);
    // Rounding each delay on its own would give ten times 33, or 330, and lose 3 hundredths.
    EXPECT_EQ(std::accumulate(played.delays.begin(), played.delays.end(), 0), 333);
}

TEST_F(Animation, BadInputAndOutputAreReportedAndLeaveNoGifBehind) {
    write_file(frames, frame_file_of(3));
    write_file(dir / "empty", {});
    Bytes cut = frame_file_of(3);
    // Two whole records and 7 bytes of a third: the two are still rendered, yet the run ends with
    // status 1.
    cut.resize(2 * RECORD_SIZE + 7);
    write_file(dir / "cut.frames", cut);
    // Serves both as an input that cannot be read and as an output that cannot be replaced.
    std::filesystem::create_directory(dir / "folder");
    struct {
        std::vector<std::string> args;
        std::string message;  // the whole of stderr
        bool gif_left;        // a GIF of the whole records stays
    } cases[] = {
        {{dir / "missing", gif}, "frameview: " + dir / "missing" + ": cannot open: No such file or directory\n", false},
        {{dir / "folder", gif}, "", false},  // the system's word for a folder differs
        {{dir / "empty", gif}, "frameview: " + dir / "empty" + ": holds no whole frame record to render\n", false},
        {{dir / "cut.frames", gif},
         "frameview: " + dir / "cut.frames" + ": ends inside a record: 7 bytes after the last whole record (2 records of 3584 bytes) are left over\n",
         true},
        {{frames, dir / "no/such/folder.gif"},
         "frameview: " + dir / "no/such/folder.gif" + ": cannot create: No such file or directory\n", false},
#ifdef _WIN32
        // (A folder is refused at the rename there.)
        {{frames, dir / "folder"}, "frameview: " + dir / "folder" + ": cannot replace: Permission denied\n", false},
#else
        {{frames, dir / "folder"}, "frameview: " + dir / "folder" + ": " + FOLDER_CREATE_FAILURE + "\n", false},
#endif
        {{frames, frames}, "frameview: " + frames + ": is the frame file; choose another name for the picture\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " -> " + c.args[1]);
        std::vector<std::string> args = {"--animate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = run_frameview(args);
        EXPECT_EQ(run.status, 1);
        if (!c.message.empty()) {
            EXPECT_EQ(run.err, c.message);
        } else {
            // Without a fixed text to compare, one line on stderr is all that is required.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        // Checked in every case, including those that name another output, where no GIF may appear
        // under this name either.
        EXPECT_EQ(file_exists(gif), c.gif_left);
        if (c.gif_left) {
            EXPECT_EQ(play_gif(gif).screens.size(), 2u);
        }
        // Keeps the next case from finding this one's GIF; removing a name that does not exist is
        // no error.
        std::filesystem::remove(gif);
    }
    // The last case names the frame file as its own output, so this shows that the refusal came
    // before anything was written to it.
    EXPECT_EQ(read_file(frames), frame_file_of(3));
}

TEST_F(Animation, OutputThatCannotBeWrittenIsReportedAndRemoved) {
    SKIP_UNLESS_POSIX("/dev/full and ulimit -f");
    write_file(frames, frame_file_of(40));
    // Opening this device works and each write to it fails with "no space", so the error comes
    // from writing and not from creating the file.
    RunResult full = run_frameview({"--animate", frames, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "frameview: /dev/full: cannot write: No space left on device\n");
    // The limit is set in the shell and survives exec, which puts frameview in the shell's place
    // so that the status is its own. A write past the limit raises SIGXFSZ, which by default kills
    // the program; getting status 1 and a message shows that it became an ordinary write error.
    RunResult limited = run_shell("ulimit -f 1 && exec \"$1\" --animate \"$2\" \"$3\"", {FRAMEVIEW_PATH, frames, gif});
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "frameview: " + gif + ": cannot write: File too large\n");
    EXPECT_FALSE(file_exists(gif));
}

TEST_F(Animation, OptionsThatDoNotGoWithAnimateAreUsageErrors) {
    write_file(frames, frame_file_of(1));
    // The rates sit around the accepted range: 100 fps, a delay of one hundredth, works in the
    // first test, while 101 and 100.5 are refused here. The rest are a fraction, options that
    // belong to another mode, and a missing output name.
    const std::vector<std::string> cases[] = {
        {"--animate", "--fps", "0", frames, gif},
        {"--animate", "--fps", "101", frames, gif},
        {"--animate", "--fps", "100.5", frames, gif},
        {"--animate", "--fps", "1/2", frames, gif},
        {"--animate", "--columns", "2", frames, gif},
        {"--fps", "25", frames, gif},
        {"--animate", "--info", frames},
        {"--animate", frames},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunResult run = run_frameview(args);
        // Usage errors end with 2, apart from the 1 of a run that started and failed.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
        EXPECT_FALSE(file_exists(gif));
    }
}

TEST_F(Animation, AnimationInTheDocsIsWhatTheQuickStartMakes) {
    ASSERT_EQ(run_program(FRAMEPACK_SAMPLE_PATH, {dir / "sample"}).status, 0);
    // The last argument is the number of the last frame, counted from 0, hence the 30 screens
    // below.
    ASSERT_EQ(run_framepack({frames, dir / "sample/side.dat", dir / "sample/frame", "29"}).status, 0);
    ASSERT_EQ(run_frameview({"--animate", frames, gif}).status, 0);
    Played made = play_gif(gif);
    Played shown = play_gif(std::string(SOURCE_DIR) + "/docs/sample.gif");
    EXPECT_EQ(made.screens.size(), 30u);
    // Decoded screens and delays are compared rather than file bytes, so a GIF that is only
    // compressed differently still matches. The == inside EXPECT_TRUE keeps pixel data out of the
    // failure message.
    EXPECT_TRUE(made.screens == shown.screens) << "docs/sample.gif is out of date";
    EXPECT_EQ(made.delays, shown.delays);
}

}  // namespace
