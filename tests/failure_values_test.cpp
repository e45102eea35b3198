// Show, in-process, the failure each part of the library gives back instead
// of saying it (the bitmaps, the stream reader, the side data, the writer),
// and the line the program says for it: what failed, on which name, the
// system's reason.  Nothing here reads the program's standard error.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "e2e_helpers.h"
#include "frame_file.h"
#include "picture/bitmap_series.h"
#include "picture/frame_stream_reader.h"
#include "platform/console.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "side_data.h"

namespace {

// One failure: how a test meets it in DIR, the value it gives, and the
// message framepack says for it ("DIR" standing for the folder).
struct FailureCase {
    const char* situation;
    // Sets up the situation in a fresh folder and returns the failure met there; an empty optional
    // means none came, which fails the test.
    std::function<std::optional<Failure>(const TempDir& dir)> meet;
    std::string name;  // DIR/... or as it is
    std::string what;
    // 0 where the system gave no reason: the message then ends after what, while ENOENT adds ": No
    // such file or directory".
    int errnum;
    std::string message;
};

std::string in_dir(const TempDir& dir, const std::string& text) {
    std::string shown = text;
    for (std::size_t at = shown.find("DIR"); at != std::string::npos; at = shown.find("DIR", at))
        shown.replace(at, 3, dir.path());
    return shown;
}

// Writes no bitmap itself: on an empty folder it meets the missing file, and the short-bitmap case
// puts shot0.bmp there first.
std::optional<Failure> read_bitmap_zero(const TempDir& dir) {
    const std::string prefix = dir / "shot";
    BitmapSeries bitmaps(prefix.c_str(), 0);
    BitmapBuffer bitmap{};
    const Result<FrameRead> read = bitmaps.read_frame(0, bitmap, FrameFileStart{});
    EXPECT_EQ(read.value, FrameRead::unusable);
    return read.failure;
}

// Frame 0 of a stream that holds `bytes`, framepack --stdin pgm with LAST 2.
std::optional<Failure> read_stream(const TempDir& dir, const Bytes& bytes) {
    const std::string name = dir / "frames.pgm";
    write_file(name, bytes);
    const FileDescriptor stream(open_for_reading(name.c_str()));
    // The source gets a bare descriptor and not the file's name, which is why the cases expect
    // "standard input" as the failure's name.
    StreamFrameSource source(StreamFormat::pgm, 2, stream.get());
    const Result<FrameArrival> arrival = source.frame_arrives(0);
    // A failure can come at two points, when frame 0 is asked for or when it is read. Past this
    // check the read has to report a cut frame, so a stream with a whole frame fails the test.
    if (arrival.value != FrameArrival::arrives)
        return arrival.failure;
    BitmapBuffer bitmap{};
    const Result<FrameRead> read = source.read_frame(0, bitmap, FrameFileStart{});
    EXPECT_EQ(read.value, FrameRead::cut);
    return read.failure;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::optional<Failure> open_writer(const std::string& name, const RunInputs& inputs, FrameFileWay way = {}) {
    FrameFileWriter writer;
    const Result<bool> opened = writer.open(name.c_str(), inputs, way);
    EXPECT_FALSE(opened.value);
    return opened.failure;
}

const std::string TOO_SHORT_HEADER = "P5\n304 40\n255\n";

TEST(FailureValues, EachPartGivesWhatFailedOnWhichNameAndWhy) {
    init_console("framepack");
    const FailureCase cases[] = {
        {"a missing bitmap", read_bitmap_zero, "DIR/shot0.bmp", "cannot open", ENOENT,
         "framepack: DIR/shot0.bmp: cannot open: No such file or directory"},
        {"a short bitmap",
         [](const TempDir& dir) {
             // The file exists and opens, so the failure is about its length alone and carries
             // errnum 0.
             write_file(dir / "shot0.bmp", Bytes(10, 1));
             return read_bitmap_zero(dir);
         },
         "DIR/shot0.bmp", "too short: 10 of 12214 bytes", 0, "framepack: DIR/shot0.bmp: too short: 10 of 12214 bytes"},
        {"a stream that is no PGM", [](const TempDir& dir) { return read_stream(dir, text_bytes("P6\n1 1\n255\nx")); },
         "standard input", "frame 0 is not a binary PGM frame (it begins with \"P6\", not \"P5\"); for samples alone use --stdin raw",
         0,
         "framepack: standard input: frame 0 is not a binary PGM frame (it begins with \"P6\", not \"P5\"); for samples "
         "alone use --stdin raw"},
        {"a stream cut inside a frame",
         [](const TempDir& dir) {
             Bytes bytes = text_bytes(TOO_SHORT_HEADER);
             // Adds 100 sample bytes after a complete header of 14. The message counts samples
             // alone, so it says 100 of 304 * 40 = 12160, not 114.
             bytes.resize(bytes.size() + 100, 7);
             return read_stream(dir, bytes);
         },
         "standard input", "too short: ends after 100 of 12160 bytes, in frame 0", 0,
         "framepack: standard input: too short: ends after 100 of 12160 bytes, in frame 0"},
        {"a stream that ends before LAST", [](const TempDir& dir) { return read_stream(dir, {}); }, "standard input",
         "too short: ends after no frame of 0 to 2", 0, "framepack: standard input: too short: ends after no frame of 0 to 2"},
        {"side data that runs out",
         [](const TempDir& dir) -> std::optional<Failure> {
             const std::string name = dir / "side.dat";  // the side data keeps the name, as argv's
             write_file(name, Bytes(100, 3));
             SideData side;
             EXPECT_TRUE(side.open_file(name.c_str()).value);
             SideBlock block{};
             const Result<bool> read = side.read(0, block);
             // Value and failure are independent: this read succeeds and still carries a failure,
             // so a caller that looks at the value alone would miss the warning.
             EXPECT_TRUE(read.value) << "the run goes on, the slice filled";
             return read.failure;
         },
         "DIR/side.dat", "too short: ends after 100 bytes, in frame 0; side data from there on is zero", 0,
         "framepack: DIR/side.dat: too short: ends after 100 bytes, in frame 0; side data from there on is zero"},
        {"a side-data file that is missing",
         [](const TempDir& dir) {
             const std::string name = dir / "side.dat";
             SideData side;
             const Result<bool> opened = side.open_file(name.c_str());
             EXPECT_FALSE(opened.value);
             // The object remembers the failed opening besides giving it back, so it can still be
             // asked afterwards.
             EXPECT_TRUE(side.failed());
             return opened.failure;
         },
         "DIR/side.dat", "cannot open", ENOENT, "framepack: DIR/side.dat: cannot open: No such file or directory"},
        {"a frame file in a folder that is not there",
         [](const TempDir& dir) { return open_writer(dir / "none/out.frames", {}); }, "DIR/none/out.frames",
         "cannot create", ENOENT, "framepack: DIR/none/out.frames: cannot create: No such file or directory"},
        {"a frame file that is the side-data file",
         [](const TempDir& dir) {
             const std::string name = dir / "side.dat";
             write_file(name, Bytes(SIDE_DATA_SIZE, 3));
             SideData side;
             EXPECT_TRUE(side.open_file(name.c_str()).value);
             // The open side data goes in as a run input, which gives the writer something to
             // compare its output with.
             return open_writer(name, {&side});
         },
         "DIR/side.dat", "is also the side-data file", 0, "framepack: DIR/side.dat: is also the side-data file"},
        {"a frame file over a file that is no frame file",
         [](const TempDir& dir) {
             write_file(dir / "notes.frames", text_bytes("my notes\n"));
             FrameFileWay way;
             way.through_temporary = true;
             return open_writer(dir / "notes.frames", {}, way);
         },
         "DIR/notes.frames", "exists and is not a frame file; are the names the wrong way round? (--force replaces it)", 0,
         "framepack: DIR/notes.frames: exists and is not a frame file; are the names the wrong way round? (--force "
         "replaces it)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.situation);
        // A new folder each turn, removed at its end, so that a shot0.bmp or side.dat from one
        // case cannot reach the next.
        TempDir dir;
        const std::optional<Failure> failure = c.meet(dir);
        // Has to be fatal, because the lines below dereference the optional. It ends the whole
        // test, so later cases do not run, whereas a failed EXPECT_EQ lets them go on.
        ASSERT_TRUE(failure.has_value()) << "no failure given back";
        EXPECT_EQ(failure->name, in_dir(dir, c.name));
        EXPECT_EQ(failure->what, c.what);
        EXPECT_EQ(failure->errnum, c.errnum);
        EXPECT_EQ(failure_message(*failure), in_dir(dir, c.message));
    }
}

#ifdef __linux__
// A write that fails is given back once, by the call that met it, and the
// writer takes no more records.
TEST(FailureValues, AWriteThatFailsIsGivenOnceAndStopsTheWriter) {
    init_console("framepack");
    FrameFileWriter writer;
    // /dev/full opens normally and fails writes with ENOSPC, so the failure has to come from a
    // later call.
    ASSERT_TRUE(writer.open("/dev/full", {}).value);
    const PictureBlock picture{};
    const SideBlock side{};
    std::optional<Failure> failure;
    int appended = 0;
    // Which append meets the error depends on when the writer really writes, so up to 100 are
    // tried; the bound ends the loop if no error comes.
    for (; appended < 100; ++appended) {
        Result<bool> taken = writer.append_frame_record(picture, side);
        if (!taken.value) {
            failure = taken.failure;
            break;
        }
    }
    ASSERT_TRUE(failure.has_value()) << "no failure given back";
    EXPECT_EQ(failure_message(*failure), "framepack: /dev/full: cannot write: No space left on device");
    // False without a failure means it was already told: a caller that prints the failures it gets
    // says the line once.
    const Result<bool> again = writer.append_frame_record(picture, side);
    EXPECT_FALSE(again.value);
    EXPECT_FALSE(again.failure.has_value()) << "the failure was given twice";
    // Closing still has to give false, so a caller that checks only the close learns that the
    // writing failed.
    const Result<bool> closed = writer.close();
    EXPECT_FALSE(closed.value);
    EXPECT_FALSE(closed.failure.has_value()) << "the close gave the write's failure again";
}
#endif

}  // namespace
