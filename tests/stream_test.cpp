// Show that framepack --stdin makes from a stream of frames exactly the frame
// file that the same samples make as numbered bitmaps, that every PGM header
// is checked, that a stream cut anywhere keeps the records before the cut
// and is reported, and that a stream arriving in small pieces is whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "command_line.h"
#include "picture/frame_stream_reader.h"

namespace {

// The LAST_FRAME cases spell this count out, as "4", "5" and "0 to 4", and the cut streams need at
// least three frames, so a change here means changing those cases too.
constexpr int FRAMES = 5;
// 14 bytes: 3 for the magic number's line, 7 for the size, 4 for the maxval. The cut tests count
// their offsets from it.
const std::string PGM_HEADER = "P5\n304 40\n255\n";

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// `more` must not be `to` itself: the insert may move the storage that its iterators point into.
void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Each test gets a fixture of its own. The ConversionFiles base is built before the members below,
// so `dir` is ready when `input` is named from it.
class Stream : public ::testing::Test, protected ConversionFiles {
protected:
    // The shell pipeline in SlowProducerWritingSmallPiecesGivesWholeFrames reads this file by its
    // bare name, "stream", so the two names must stay the same.
    std::string input = dir / "stream";
    // Enough side data for all FRAMES frames, so that no message about short side data mixes with
    // the errors under test.
    Bytes side_bytes = side_data(FRAMES * SIDE_DATA_SIZE);

    void SetUp() override { write_file(side, side_bytes); }

    // The frame file of frames 0..last of patterned_bitmap(k), made from bitmaps.
    Bytes from_bitmaps(int last) {
        // A separate set of files, given the same side data as the fixture's, so that the two
        // frame files can differ only through how the frames came in.
        ConversionFiles bitmaps;
        write_file(bitmaps.side, side_bytes);
        bitmaps.write_patterned_bitmaps(last);
        RunResult run = run_framepack({bitmaps.frames, bitmaps.side, bitmaps.prefix, std::to_string(last)});
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
        // returns Bytes cannot do.
        EXPECT_EQ(run.status, 0) << run.err;
        return read_file(bitmaps.frames);
    }

    // framepack --stdin FORMAT with the test's frame file and side data, and
    // LAST_FRAME when one is given.
    RunResult convert(const Bytes& stream, const char* format, const std::string& last = "") {
        write_file(input, stream);
        std::vector<std::string> args = {"--stdin", format, frames, side};
        // An empty `last` leaves the argument out altogether; it is not passed on as an empty
        // word.
        if (!last.empty())
            args.push_back(last);
        return run_framepack(args, reading(input));
    }
};

// A stream of frames 0..FRAMES-1, each frame made by `frame_bytes`.
Bytes stream_of(Bytes (*frame_bytes)(int k)) {
    // `frame_bytes` is a plain function pointer, so only lambdas that capture nothing can be
    // given; they get all they need from k and the constants.
    Bytes stream;
    for (int k = 0; k < FRAMES; ++k)
        append(stream, frame_bytes(k));
    return stream;
}

TEST_F(Stream, FramesGiveTheRecordsOfTheSameSamplesInBitmaps) {
    struct {
        const char* what;
        const char* format;
        Bytes (*frame_bytes)(int k);
    } cases[] = {
        {"raw", "raw", [](int k) { return samples_of(patterned_bitmap(k)); }},
        {"pgm as ffmpeg writes it", "pgm",
         [](int k) {
             Bytes frame = text_bytes(PGM_HEADER);
             append(frame, samples_of(patterned_bitmap(k)));
             return frame;
         }},
        {"pgm of the 39 rows used", "pgm",
         [](int k) {
             // One row fewer than PGM_HEADER declares, and as many samples as that: the record
             // must come out the same without the last row.
             Bytes frame = text_bytes("P5\n304 39\n255\n");
             append(frame, samples_of(patterned_bitmap(k), PACKED_ROWS));
             return frame;
         }},
        {"pgm with comments and other white space", "pgm",
         [](int k) {
             // With k % 3, frames 0 to 4 take headers 0, 1, 2, 0, 1. Each form is met at least
             // once, and the header's length changes from frame to frame, so its end can be found
             // only by parsing it.
             const char* headers[] = {"P5 # made by a test\n304\t#width\n40 #height\r\n255\n",
                                      "P5\n#\n# two comments\n304 40\n# before maxval\n255\t",
                                      "P5\n304#a comment right after a number\n40#another\n255\n"};
             Bytes frame = text_bytes(headers[k % 3]);
             append(frame, samples_of(patterned_bitmap(k)));
             return frame;
         }},
    };
    const Bytes expected = from_bitmaps(FRAMES - 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult run = convert(stream_of(c.frame_bytes), c.format);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, progress_text(FRAMES - 1));
        EXPECT_EQ(read_file(frames), expected);
    }
}

TEST_F(Stream, RawFrameThatBeginsLikeAPgmHeaderIsStillRaw) {
    Bytes stream;
    for (int k = 0; k < FRAMES; ++k) {
        Bytes samples = samples_of(patterned_bitmap(k));
        // Written over the first 14 samples, not put before them, so the frame keeps its raw size.
        // If the content and not the format argument decided, these bytes would be taken for a
        // header and the frames would no longer line up.
        std::copy(PGM_HEADER.begin(), PGM_HEADER.end(), samples.begin());
        append(stream, samples);
    }
    RunResult run = convert(stream, "raw");
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the size is compared, because the overwritten samples no longer match the patterned
    // bitmaps.
    EXPECT_EQ(read_file(frames).size(), FRAMES * RECORD_SIZE);
}

TEST_F(Stream, CutOrWrongFramesKeepTheRecordsBeforeThemAndAreReported) {
    Bytes good = stream_of([](int k) {
        Bytes frame = text_bytes(PGM_HEADER);
        append(frame, samples_of(patterned_bitmap(k)));
        return frame;
    });
    const Bytes raw = stream_of([](int k) { return samples_of(patterned_bitmap(k)); });
    // 14 + 12160 = 12174 bytes. A cut at 2 * frame_size + 6 thus leaves "P5\n304" of frame 2, and
    // one at 3 * frame_size - 100 leaves 12060 of its samples.
    const std::size_t frame_size = PGM_HEADER.size() + STREAM_FRAME_SAMPLES;
    // Two good frames, then `header` with 12160 samples behind it, so that the complaint is about
    // the header and not about a stream that ends early.
    auto with_frame_2 = [&](const std::string& header) {
        Bytes stream(good.begin(), good.begin() + static_cast<long>(2 * frame_size));
        append(stream, text_bytes(header));
        append(stream, Bytes(STREAM_FRAME_SAMPLES, 7));
        return stream;
    };
    struct {
        const char* what;
        Bytes stream;
        const char* format;
        int whole_frames;     // records kept
        std::string message;  // after "framepack: standard input: "
    } cases[] = {
        {"cut inside a header", Bytes(good.begin(), good.begin() + static_cast<long>(2 * frame_size + 6)), "pgm", 2,
         "too short: ends inside the header of frame 2"},
        {"cut inside the magic number", Bytes(good.begin(), good.begin() + static_cast<long>(frame_size + 1)), "pgm", 1,
         "too short: ends inside the header of frame 1"},
        {"cut right after the magic number", Bytes(good.begin(), good.begin() + static_cast<long>(frame_size + 2)),
         "pgm", 1, "too short: ends inside the header of frame 1"},
        {"cut inside the samples", Bytes(good.begin(), good.begin() + static_cast<long>(3 * frame_size - 100)), "pgm", 2,
         "too short: ends after 12060 of 12160 bytes, in frame 2"},
        {"raw cut inside the samples", Bytes(raw.begin(), raw.begin() + static_cast<long>(2 * STREAM_FRAME_SAMPLES + 1)),
         "raw", 2, "too short: ends after 1 of 12160 bytes, in frame 2"},
        {"a frame of another size", with_frame_2("P5\n640 360\n255\n"), "pgm", 2,
         "frame 2 is 640x360; frames must be 304x40 or 304x39 (scale them first)"},
        {"one row too many", with_frame_2("P5\n304 41\n255\n"), "pgm", 2,
         "frame 2 is 304x41; frames must be 304x40 or 304x39 (scale them first)"},
        {"16-bit samples", with_frame_2("P5\n304 40\n65535\n"), "pgm", 2,
         "frame 2 has maxval 65535; frames must have maxval 255 (8-bit grey)"},
        {"samples of 4 bits", with_frame_2("P5\n304 40\n15\n"), "pgm", 2,
         "frame 2 has maxval 15; frames must have maxval 255 (8-bit grey)"},
        {"a colour frame", with_frame_2("P6\n304 40\n255\n"), "pgm", 2,
         "frame 2 is not a binary PGM frame (it begins with \"P6\", not \"P5\"); for samples alone use --stdin raw"},
        {"a damaged header", with_frame_2("P5\n304x40\n255\n"), "pgm", 2, "frame 2 has a damaged PGM header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult run = convert(c.stream, c.format);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: standard input: " + c.message + "\n");
        EXPECT_EQ(run.out, progress_text(c.whole_frames));  // the cut frame had begun
        // Records stop one frame before the progress text does: with 2 whole frames, the text goes
        // on to frame 2 and the file ends with the record of frame 1.
        const Bytes expected = from_bitmaps(c.whole_frames - 1);
        EXPECT_EQ(read_file(frames), expected);
    }
}

TEST_F(Stream, StandardInputThatCannotBeReadIsReported) {
    SKIP_UNLESS_POSIX("a folder as standard input");
    // A folder as standard input opens, but every read of it fails.
    for (const char* format : {"pgm", "raw"}) {
        SCOPED_TRACE(format);
        RunResult run = run_framepack({"--stdin", format, frames, side}, reading(dir.path()));
        // A failed read must not pass for the end of the stream: a stream that is merely empty
        // gives status 0 when no LAST_FRAME is given.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: standard input: cannot read: Is a directory\n");
        EXPECT_EQ(read_file(frames).size(), 0u);
    }
}

TEST_F(Stream, LastFrameStopsTheStreamOrAsksForMore) {
    const Bytes stream = stream_of([](int k) { return samples_of(patterned_bitmap(k)); });
    struct {
        const char* last;  // "" for none
        int records;
        int status;
        std::string err;
    } cases[] = {
        {"", FRAMES, 0, ""},
        {"2", 3, 0, ""},
        {"4", FRAMES, 0, ""},
        {"-1", 0, 0, ""},
        {"5", FRAMES, 1, "framepack: standard input: too short: ends after frames 0 to 4 of 0 to 5\n"},
        {"99", FRAMES, 1, "framepack: standard input: too short: ends after frames 0 to 4 of 0 to 99\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LAST_FRAME ") + c.last);
        RunResult run = convert(stream, "raw", c.last);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        // A stream that ends between two frames has not begun the next one, so for "5" the
        // progress stops at frame 4, unlike after a cut inside a frame.
        EXPECT_EQ(run.out, progress_text(c.records - 1));
        EXPECT_EQ(read_file(frames).size(), c.records * RECORD_SIZE);
    }
    // Without LAST_FRAME an empty stream is a whole stream of no frames. With LAST_FRAME 0, below,
    // one frame is due and the same stream is too short.
    RunResult empty = convert({}, "pgm");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(read_file(frames).size(), 0u);
    RunResult none = convert({}, "pgm", "0");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "framepack: standard input: too short: ends after no frame of 0 to 0\n");
}

TEST_F(Stream, StreamWithBytesThatTextModeWouldChangeArrivesWhole) {
    // 0x1A ends a text-mode stream on Windows, and CR LF would become LF.
    Bytes stream;
    for (int k = 0; k < FRAMES; ++k) {
        Bytes samples = samples_of(patterned_bitmap(k));
        // The step is odd, so i is even and odd by turns: bytes 0 and 1 become 0x1A 0x0A, bytes 97
        // and 98 become 0x1A 0x0D. The bound on i + 1 keeps the second write inside the frame.
        for (std::size_t i = 0; i + 1 < samples.size(); i += 97) {
            samples[i] = 0x1A;
            samples[i + 1] = i % 2 ? 0x0D : 0x0A;
        }
        if (k == 0)
            samples[0] = 0x1A;
        append(stream, samples);
    }
    RunResult run = convert(stream, "raw");
    EXPECT_EQ(run.status, 0) << run.err;
    // from_bitmaps knows only the unchanged patterns, so the records are worked out here from the
    // stream itself.
    Bytes expected;
    for (int k = 0; k < FRAMES; ++k) {
        // The samples go in behind a header left at zero; frame 1, for example, is bytes 12160 to
        // 24319 of the stream.
        Bytes bitmap(BITMAP_SIZE, 0);
        std::copy(stream.begin() + static_cast<long>(k * STREAM_FRAME_SAMPLES),
                  stream.begin() + static_cast<long>((k + 1) * STREAM_FRAME_SAMPLES),
                  bitmap.begin() + static_cast<long>(BITMAP_HEADER_SIZE));
        append(expected, expected_record(bitmap, side_slice(side_bytes, static_cast<std::size_t>(k))));
    }
    EXPECT_EQ(read_file(frames), expected);
}

TEST_F(Stream, UsageErrors) {
    const std::vector<std::string> cases[] = {
        {"--stdin"},
        {"--stdin", "pgm", "out.frames"},
        {"--stdin", "png", "out.frames", "side.dat"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // "out.frames" is a relative name, so the program has to run in the test's folder for the
        // check below to look where the file would be made.
        RunResult run = run_framepack(args, in_folder(dir.path()));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: framepack"), std::string::npos);
        EXPECT_FALSE(file_exists(dir / "out.frames"));
    }
    // Picked by its index: the unknown format must stay third in `cases`.
    EXPECT_EQ(run_framepack(cases[2], in_folder(dir.path())).err,
              "framepack: --stdin: unknown frame format: png (pgm or raw)\n" + std::string(USAGE_TEXT));
}

TEST_F(Stream, SlowProducerWritingSmallPiecesGivesWholeFrames) {
    SKIP_UNLESS_POSIX("a shell pipeline");
    // Five frames of 12174 bytes are 60870 bytes, or 61 pieces with 870 in the last. Frame ends
    // fall inside pieces, so a frame has to be put together from several short reads.
    const Bytes stream = stream_of([](int k) {
        Bytes frame = text_bytes(PGM_HEADER);
        append(frame, samples_of(patterned_bitmap(k)));
        return frame;
    });
    write_file(input, stream);
    // Pieces of 1000 bytes, each a write of its own with a pause between.
    RunResult run = run_shell("cd \"$1\" && split -b 1000 -a 3 stream piece. && "
                              "for p in piece.*; do cat \"$p\"; sleep 0.002; done | "
                              "\"$2\" --stdin pgm \"$3\" \"$4\"",
                              {dir.path(), FRAMEPACK_PATH, frames, side});
    // The pipeline's status is that of its last command, framepack. The shell sorts piece.* by
    // name, which is the order split made the pieces in.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(frames), from_bitmaps(FRAMES - 1));
}

TEST_F(Stream, FrameFileThatIsStandardInputIsRefused) {
    const Bytes stream = stream_of([](int k) { return samples_of(patterned_bitmap(k)); });
    // The same file is both input and output here. Opening it for writing in the usual way would
    // empty it before a frame was read.
    write_file(frames, stream);
    RunResult run = run_framepack({"--stdin", "raw", frames, side}, reading(frames));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "framepack: " + frames + ": is standard input, where the frames come from\n");
    // The bytes must be untouched, which shows that the refusal comes before anything is cut off
    // or written.
    EXPECT_EQ(read_file(frames), stream);
}

}  // namespace
