// End-to-end runs of the built frameview: the PNG it writes is read back
// with libpng and compared pixel by pixel with a model of the contact sheet;
// --info output is compared whole; every bad input has its status and message.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "frame_model.h"

namespace {

// Each test here follows one path: it writes a frame file into a folder of its own, runs the built
// program on it as a separate process, then judges the exit status, both output streams and, where
// a sheet is drawn, the decoded PNG. The statuses checked are 0 for success, 1 for bad input or
// failed output, and 2 for a wrong command line. Sizes and colours are written out again in the
// tests, so a change of layout in the program shows up as a failure. The tests share no files and
// can run in any order.
constexpr int FRAME_W = 304, FRAME_H = 39, SEPARATOR = 2;
// Fills the lines between cells as well as grid cells that have no frame.
const std::uint8_t SEPARATOR_RGB[3] = {40, 90, 200};

// Pixels are three bytes each, row after row with no padding. at() checks no bounds: in a picture
// 610 wide, pixel (1, 2) starts at byte (2 * 610 + 1) * 3 = 3663. Width and height stay 0 when
// reading failed.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgb[(y * width + x) * 3]; }
};

// Uses libpng's simplified interface. A failure is recorded with ADD_FAILURE, because the ASSERT
// macros return without a value and cannot be used in a function that returns one; the caller then
// goes on with a 0 by 0 picture.
Picture read_png(const std::string& path) {
    png_image image{};
    // libpng checks this field and refuses the image if it is not set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read PNG " << path << ": " << image.message;
        return picture;
    }
    // Must stand between begin and finish: begin fills in the file's own format, and
    // PNG_IMAGE_SIZE counts channels from this field. Setting it later would size the buffer for
    // the wrong format.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which Picture::at relies on.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode PNG " << path << ": " << image.message;
        return picture;
    }
    // Set only once decoding has succeeded, so a half-read picture cannot pass a size check.
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

class Frameview : public ::testing::Test {
protected:
    // Must stay the first member: members are initialized in the order they are declared, and both
    // paths below are built from it.
    TempDir dir;
    std::string frames = dir / "in.frames";
    std::string png = dir / "out.png";
};

// The sheet is 2 * 608 + 2 = 1218 pixels wide and 2 * 78 + 2 = 158 high. Starting at frame 1 also
// shows that cells are filled from the selection and not from the start of the file.
TEST_F(Frameview, EveryPixelOfTheSheetMatchesTheLevelsAndTheGrid) {
    // Frames 1-3 of four, two columns at scale 2: a 2x2 grid with one empty cell.
    write_file(frames, frame_file_of(4));
    RunResult run = run_frameview({"--frames", "1-3", "--columns", "2", "--scale", "2", frames, png});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    Picture picture = read_png(png);
    const int scale = 2, cell_w = FRAME_W * scale, cell_h = FRAME_H * scale;
    // The sizes are asserted, not just expected, because the loop runs over the picture's own
    // dimensions: an unreadable 0 by 0 picture would give no mismatches.
    ASSERT_EQ(picture.width, 2u * cell_w + SEPARATOR);
    ASSERT_EQ(picture.height, 2u * cell_h + SEPARATOR);
    int mismatches = 0;
    for (std::uint32_t py = 0; py < picture.height; ++py)
        for (std::uint32_t px = 0; px < picture.width; ++px) {
            // A cell and the separator after it repeat every 610 pixels across. Pixel 609 is
            // column 0 with cx 609, past the cell's 608 pixels and so separator; pixel 610 is
            // column 1 with cx 0.
            int column = px / (cell_w + SEPARATOR), grid_row = py / (cell_h + SEPARATOR);
            int cx = px % (cell_w + SEPARATOR), cy = py % (cell_h + SEPARATOR);
            int cell = grid_row * 2 + column;
            std::uint8_t expected[3];
            // Cells 0 to 2 hold the three frames; cell 3, at the bottom right, is the empty one.
            if (cx >= cell_w || cy >= cell_h || cell >= 3) {
                std::copy(SEPARATOR_RGB, SEPARATOR_RGB + 3, expected);
            } else {
                // The 1 is the first selected frame. Dividing by the scale gives each 2 by 2 block
                // one sample: cx 606 and 607 both fall on sample 303, the last of a row.
                unsigned level = frame_pattern(1 + cell, cy / scale, cx / scale);
                // Spreads the four levels evenly over a byte: 0, 85, 170, 255.
                std::fill(expected, expected + 3, static_cast<std::uint8_t>(85 * level));
            }
            // All mismatches are counted but only the first five are printed, so a shifted sheet
            // does not flood the log. The int casts keep the bytes from being printed as
            // characters.
            if (!std::equal(expected, expected + 3, picture.at(px, py)) && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << px << "," << py << " is " << int(picture.at(px, py)[0])
                              << "," << int(picture.at(px, py)[1]) << "," << int(picture.at(px, py)[2]);
        }
    EXPECT_EQ(mismatches, 0);
}

// The cases without options pin the defaults: scale 3 (3 * 304 = 912), four columns, and at most
// 64 frames, so 70 frames give 16 rows and a note. Columns beyond the number of frames are
// dropped: three frames with --columns 8 make a sheet three wide.
TEST_F(Frameview, SheetGeometryFollowsFramesColumnsAndScale) {
    struct {
        int frames_in_file;
        std::vector<std::string> options;
        std::uint32_t width, height;
        bool note;  // says on stderr that frames were left out
    } cases[] = {
        {1, {"--scale", "1"}, 304, 39, false},
        {1, {}, 912, 117, false},
        {5, {"--columns=2", "--scale=1"}, 2 * 304 + 2, 3 * 39 + 2 * 2, false},
        {3, {"--columns", "8", "--scale", "1"}, 3 * 304 + 2 * 2, 39, false},
        {70, {}, 4 * 912 + 3 * 2, 16 * 117 + 15 * 2, true},
        {70, {"--frames", "60-69", "--columns", "5", "--scale", "1"}, 5 * 304 + 4 * 2, 2 * 39 + 2, false},
        {70, {"--frames", "7"}, 912, 117, false},
        {64, {"--columns", "64", "--scale", "1"}, 64 * 304 + 63 * 2, 39, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames_in_file) + " frames, case of width " + std::to_string(c.width));
        write_file(frames, frame_file_of(c.frames_in_file));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {frames, png});
        RunResult run = run_frameview(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // Comparing with the flag checks both ways: the note must appear when frames are left out,
        // and must be absent when the user chose the frames.
        EXPECT_EQ(run.err.find("showing frames 0-63 of 70") != std::string::npos, c.note) << run.err;
        Picture picture = read_png(png);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    }
}

TEST_F(Frameview, InfoCountsLevelsAndChecksTails) {
    // Four of 304 samples in each of 39 rows are level 3: 4 * 39 = 156, which leaves 11700 at
    // level 0.
    Bytes file = record_with_levels([](std::size_t, std::size_t x) { return x < 4 ? 3u : 0u; });
    // One row of 304 samples at level 1 and 38 rows at level 2: 38 * 304 = 11552.
    Bytes second = record_with_levels([](std::size_t y, std::size_t) { return y == 0 ? 1u : 2u; });
    file.insert(file.end(), second.begin(), second.end());
    write_file(frames, file);
    RunResult run = run_frameview({"--info", frames});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "records 2\n"
              "partial_record_bytes 0\n"
              "frame 0 levels 11700 0 0 156 picture_tail zero side_tail zero\n"
              "frame 1 levels 0 304 11552 0 picture_tail zero side_tail zero\n");

    // Nonzero tails and a file cut inside its third record: both named, exit 1.
    file[PICTURE_USED_SIZE] = 1;
    // The last byte of record 1, in its side tail. The line above spoils record 0 instead, which
    // --frames 1 leaves out, so the message must count one record and not two.
    file[RECORD_SIZE + RECORD_SIZE - 1] = 1;
    // The vector holds exactly two records here, so this adds 100 zero bytes as the start of a
    // third.
    file.resize(2 * RECORD_SIZE + 100);
    write_file(frames, file);
    run = run_frameview({"--info", "--frames", "1", frames});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "records 2\n"
              "partial_record_bytes 100\n"
              "frame 1 levels 0 304 11552 0 picture_tail zero side_tail nonzero\n");
    EXPECT_NE(run.err.find("frameview: " + frames + ": 1 records have bytes that must be zero"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("frameview: " + frames + ": ends inside a record: 100 bytes"),
              std::string::npos) << run.err;
}

// The offsets sit on both sides of each border between used bytes and tail, so a check that starts
// or stops one byte off fails in one of the cases.
TEST_F(Frameview, InfoChecksEveryByteOfBothTails) {
    struct {
        std::size_t offset;  // the one nonzero byte of the record
        const char* picture_tail;
        const char* side_tail;
    } cases[] = {
        {PICTURE_USED_SIZE - 1, "zero", "zero"},      // the last packed byte
        {PICTURE_USED_SIZE, "nonzero", "zero"},       // the tail's first byte
        {PICTURE_BLOCK_SIZE - 1, "nonzero", "zero"},  // and its last
        {SIDE_DATA_OFFSET, "zero", "zero"},           // side data
        {SIDE_DATA_OFFSET + SIDE_DATA_SIZE - 1, "zero", "zero"},
        {SIDE_DATA_OFFSET + SIDE_DATA_SIZE, "zero", "nonzero"},
        {RECORD_SIZE - 1, "zero", "nonzero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Bytes record(RECORD_SIZE, 0);
        record[c.offset] = 0x40;
        write_file(frames, record);
        RunResult run = run_frameview({"--info", frames});
        const bool tails_zero = std::string(c.picture_tail) == "zero" && std::string(c.side_tail) == "zero";
        EXPECT_EQ(run.status, tails_zero ? 0 : 1);
        // If the frame line is missing, find gives npos and substr throws, which gtest reports as
        // a failure of this test.
        const std::string line = run.out.substr(run.out.find("frame 0 "));
        const std::string tails = "picture_tail " + std::string(c.picture_tail) + " side_tail " + c.side_tail + "\n";
        // Only the end of the line is compared, since a nonzero byte in the packed picture also
        // changes the level counts before it.
        EXPECT_EQ(line.substr(line.size() - tails.size()), tails);
        EXPECT_EQ(run.err, tails_zero ? "" : "frameview: " + frames + ": 1 records have bytes that must be zero and are not\n");
    }
}

// Tests both sides of the 64-frame limit. The limit belongs to the sheet alone: --info lists all
// 65 records. A file with no records is valid for --info but an error for the sheet.
TEST_F(Frameview, InfoCoversEveryRecordAndTheSheetSaysOnlyWhatItLeavesOut) {
    struct {
        int records;
        const char* sheet_err;  // after "frameview: FRAMES: ", or "" for none
    } cases[] = {
        {0, "holds no whole frame record to render"},
        {1, ""},
        {64, ""},
        {65, "showing frames 0-63 of 65; choose others with --frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        write_file(frames, frame_file_of(c.records));
        RunResult info = run_frameview({"--info", frames});
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.err, "");
        std::string expected = "records " + std::to_string(c.records) + "\npartial_record_bytes 0\n";
        EXPECT_EQ(info.out.substr(0, expected.size()), expected);
        // Two heading lines and then one line for each record.
        EXPECT_EQ(std::count(info.out.begin(), info.out.end(), '\n'), c.records + 2);
        if (c.records > 0) {
            EXPECT_NE(info.out.find("\nframe " + std::to_string(c.records - 1) + " levels"), std::string::npos);
        }

        RunResult sheet = run_frameview({"--scale", "1", frames, png});
        EXPECT_EQ(sheet.status, c.records == 0 ? 1 : 0);
        EXPECT_EQ(sheet.err, *c.sheet_err ? "frameview: " + frames + ": " + c.sheet_err + "\n" : "");
    }
}

TEST_F(Frameview, InfoOnConvertedFramesAgreesWithTheThresholds) {
    // Sample 128: left half A, B, A, B gives 2, 1, 2, 1; right half C, A gives 2, 2.
    write_bitmap(dir.path(), "p0.bmp", uniform_bitmap(128));
    write_file(dir / "side", side_data(SIDE_DATA_SIZE));
    // The last argument is the last frame number, so 0 converts p0.bmp alone and yields one
    // record.
    ASSERT_EQ(run_framepack({frames, dir / "side", dir / "p", "0"}).status, 0);
    RunResult run = run_frameview({"--info", frames});
    EXPECT_EQ(run.status, 0) << run.err;
    // Level 1 comes from the odd columns of the left half: 76 columns * 39 rows = 2964. The other
    // 228 columns give 8892 at level 2.
    EXPECT_EQ(run.out, "records 1\npartial_record_bytes 0\n"
                       "frame 0 levels 0 2964 8892 0 picture_tail zero side_tail zero\n");
}

TEST_F(Frameview, CutFileRendersItsWholeRecordsAndNamesTheRest) {
    Bytes file = frame_file_of(3);
    file.resize(2 * RECORD_SIZE + 1000);
    write_file(frames, file);
    RunResult run = run_frameview({"--scale", "1", frames, png});
    // Status 1 reports the cut, yet the sheet is still written and is checked below.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(frames + ": ends inside a record: 1000 bytes after the last whole record (2 records"),
              std::string::npos) << run.err;
    Picture picture = read_png(png);
    EXPECT_EQ(picture.width, 2u * 304 + 2);
    EXPECT_EQ(picture.height, 39u);
}

// A video or a picture given as the frame file is said to be one, not
// drawn as a sheet of noise; a frame file whose first samples happen to
// spell a signature is a whole number of records, and is drawn.
TEST_F(Frameview, VideoOrPictureGivenAsTheFrameFileIsSaidToBeOne) {
    // Signatures that contain NUL bytes are passed with an explicit length, because a plain
    // literal would end at the first one; the MP4 one would be empty. The size of 5000 must not be
    // a whole number of records, or the file would be drawn.
    const auto starting = [](const std::string& signature, std::size_t size) {
        Bytes bytes(size, 0x5A);
        std::copy(signature.begin(), signature.end(), bytes.begin());
        return bytes;
    };
    const struct {
        const char* what;
        Bytes bytes;
        const char* kind;
    } cases[] = {
        {"Matroska", starting(std::string("\x1a\x45\xdf\xa3", 4), 5000), "a video"},
        {"MP4", starting(std::string("\0\0\0\x20" "ftypisom", 12), 5000), "a video"},
        {"MPEG-TS", [] { Bytes b(5000, 0); b[0] = b[188] = b[376] = 0x47; return b; }(), "a video"},
        {"PNG", starting("\x89PNG\r\n\x1a\n", 5000), "a picture"},
        {"WAV", starting(std::string("RIFF\x10\0\0\0WAVEfmt ", 16), 5000), "a sound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(frames, c.bytes);
        RunResult run = run_frameview({frames, png});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "frameview: " + frames + ": is " + c.kind + ", not a frame file; framepack-video makes a frame file of it\n");
        EXPECT_FALSE(file_exists(png));
        // The same first bytes in whole records are a frame file.
        Bytes records = frame_file_of(2);
        // Twelve bytes reach to the end of the longest signature that ends early, the MP4 one, and
        // cover the RIFF and WAVE marks of the sound.
        std::copy(c.bytes.begin(), c.bytes.begin() + 12, records.begin());
        write_file(frames, records);
        run = run_frameview({frames, png});
        EXPECT_EQ(run.status, 0) << run.err;
        // Without this, the check in the next round that no picture was made would find this
        // round's picture.
        std::filesystem::remove(png);
    }
}

TEST_F(Frameview, BadInputIsReportedWithStatusOne) {
    write_file(frames, frame_file_of(3));
    // Creates a file of zero bytes, which opens without error and fails later, for want of a
    // record.
    write_file(dir / "empty", {});
    struct {
        std::vector<std::string> args;
        std::string message;  // expected on stderr
    } cases[] = {
        {{dir / "missing", png}, dir / "missing: cannot open: No such file or directory"},
        {{"--info", dir / "missing"}, dir / "missing: cannot open: No such file or directory"},
        {{dir.path(), png}, dir.path() + ": cannot open: "},
        {{"--frames", "2-3", frames, png}, frames + ": frames 2-3 are outside the file, which holds 3 frames"},
        {{"--info", "--frames", "5", frames}, frames + ": frames 5-5 are outside the file"},
        {{dir / "empty", png}, dir / "empty: holds no whole frame record to render"},
        {{frames, dir / "no/such/folder.png"}, dir / "no/such/folder.png: cannot create: No such file or directory"},
#ifdef _WIN32
        // (A folder is refused at the rename there, in the system's own word; no /dev/full.)
        {{frames, dir.path()}, dir.path() + ": cannot replace: Permission denied"},
#else
        {{frames, dir.path()}, dir.path() + ": cannot create: Is a directory"},
        {{frames, "/dev/full"}, "/dev/full: cannot write: No space left on device"},
#endif
        {{"--frames", "0-99999", "--columns", "1", frames, png}, frames + ": frames 0-99999 are outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RunResult run = run_frameview(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("frameview: " + c.message), std::string::npos) << run.err;
        // The usage text is kept for a wrong command line (status 2); here the arguments are well
        // formed and the files or frame numbers are at fault.
        EXPECT_EQ(run.err.find("usage:"), std::string::npos);
    }
    EXPECT_FALSE(file_exists(png));  // nothing half-written is left behind
}

TEST_F(Frameview, OutputThatIsTheFrameFileIsRefusedByAnyName) {
    const Bytes file = frame_file_of(3);
    struct {
        const char* what;
        bool posix_only;
        // A function and not a ready string, because the links can be made only inside the loop,
        // once the frame file exists. The lambdas capture nothing, so they convert to plain
        // function pointers and get the folder as an argument.
        std::string (*output)(const std::string& dir);
    } cases[] = {
        {"its own name", false, [](const std::string& d) { return d + "/in.frames"; }},
        {"through ./ and ..", false,
         [](const std::string& d) { return d + "/./../" + std::filesystem::path(d).filename().string() + "/in.frames"; }},
        {"a symbolic link", true,
         [](const std::string& d) {
             // The link's target is relative and is resolved from the folder that holds the link,
             // not from the current one.
             std::filesystem::create_symlink("in.frames", d + "/link.png");
             return d + "/link.png";
         }},
        {"a hard link", true,
         [](const std::string& d) {
             std::filesystem::create_hard_link(d + "/in.frames", d + "/hard.png");
             return d + "/hard.png";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.posix_only && !IS_POSIX)
            continue;
        // Written afresh for each case, so damage done in one does not carry over to the next.
        write_file(frames, file);
        const std::string output = c.output(dir.path());
        RunResult run = run_frameview({frames, output});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "frameview: " + output + ": is the frame file; choose another name for the picture\n");
        // A right message is not enough: opening the output for writing would already have emptied
        // the input, so the refusal has to come first.
        EXPECT_EQ(read_file(frames), file);
    }
}

TEST_F(Frameview, OutputThatCannotBeWrittenIsReportedAndNotLeftBehind) {
    SKIP_UNLESS_POSIX("ulimit -f and /dev/full");
    write_file(frames, frame_file_of(8));
    struct {
        const char* what;
        // exec puts frameview in the shell's place, so the status seen is its own. The scale of 4
        // makes the PNG outgrow the one-block limit.
        const char* script;  // $1 frameview, $2 frame file, $3 picture
        const char* message;
        bool picture_removed;
    } cases[] = {
        {"a PNG over the file size limit", "ulimit -f 1 && exec \"$1\" --scale 4 \"$2\" \"$3\"",
         "out.png: cannot write: File too large", true},
        {"--info into a full device", "exec \"$1\" --info \"$2\" >/dev/full", "standard output: cannot write",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult run = run_shell(c.script, {FRAMEVIEW_PATH, frames, png});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Exactly one line: a failed write must not set off a second message when the file is
        // closed or removed.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (c.picture_removed) {
            EXPECT_FALSE(file_exists(png));
        }
    }
}

TEST_F(Frameview, OversizedSheetIsRefusedBeforeAnythingIsWritten) {
    write_file(frames, frame_file_of(4));
    // 1024 columns at scale 16 would be far too wide, so this passes only if the size is worked
    // out from the columns really used.
    RunResult run = run_frameview({"--columns", "1024", "--scale", "16", frames, png});
    // Four frames use four columns: 4 * 4864 + 6 pixels is within bounds.
    EXPECT_EQ(run.status, 0) << run.err;
    // In one column at scale 16 these make a sheet 2000 * 624 + 1999 * 2 = 1251998 pixels high.
    Bytes many(RECORD_SIZE * 2000, 0);
    write_file(frames, many);
    run = run_frameview({"--frames", "0-1999", "--columns", "1", "--scale", "16", frames, dir / "big.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("too large"), std::string::npos) << run.err;
    EXPECT_FALSE(file_exists(dir / "big.png"));
}

TEST_F(Frameview, UsageErrorsExitTwo) {
    // The frame file is valid, so a failure can come only from the arguments.
    write_file(frames, frame_file_of(1));
    // Scale 17 is one past the 16 that the oversized-sheet test uses with success. The other cases
    // cover trailing characters, an empty value, a reversed or open range, and an option whose
    // value is missing at the end.
    const std::vector<std::string> cases[] = {
        {},
        {frames},
        {"--info", frames, png},
        {frames, png, "extra"},
        {"--scale", "0", frames, png},
        {"--scale", "17", frames, png},
        {"--scale", "2x", frames, png},
        {"--columns", "", frames, png},
        {"--frames", "5-3", frames, png},
        {"--frames", "-1", frames, png},
        {"--frames", "1-", frames, png},
        {"--bogus", frames, png},
        {frames, png, "--scale"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "no arguments" : args[0] + " " + (args.size() > 1 ? args[1] : ""));
        RunResult run = run_frameview(args);
        EXPECT_EQ(run.status, 2);
        // rfind from position 0 can match only at the very start, so this tests the prefix.
        EXPECT_EQ(run.err.rfind("frameview: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage: frameview"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(file_exists(png));
}

// Runs the whole chain with default options, so a change to the sample, the packing or the default
// layout calls for a new docs/sample.png.
TEST_F(Frameview, PictureInTheDocsIsWhatTheQuickStartMakes) {
    ASSERT_EQ(run_program(FRAMEPACK_SAMPLE_PATH, {dir / "sample"}).status, 0);
    ASSERT_EQ(run_framepack({frames, dir / "sample/side.dat", dir / "sample/frame", "29"}).status, 0);
    ASSERT_EQ(run_frameview({frames, png}).status, 0);
    Picture made = read_png(png);
    Picture shown = read_png(std::string(SOURCE_DIR) + "/docs/sample.png");
    EXPECT_EQ(made.width, shown.width);
    EXPECT_EQ(made.height, shown.height);
    // Compares decoded pixels, so a different PNG compression does not matter. EXPECT_TRUE keeps
    // the pixel data out of the failure message.
    EXPECT_TRUE(made.rgb == shown.rgb) << "docs/sample.png is out of date";
}

TEST_F(Frameview, DoubleDashEndsOptions) {
    write_file(dir / "-odd.frames", frame_file_of(1));
    // Run from inside the folder so that the argument is the bare name with its leading dash; with
    // a folder in front it would not look like an option.
    RunResult run = run_program(FRAMEVIEW_PATH, {"--info", "--", "-odd.frames"}, in_folder(dir.path()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("records 1\n", 0), 0u);
}

}  // namespace
