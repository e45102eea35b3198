// Show, in-process, what the frame loop makes of each thing its objects
// can tell it: whole frames packed with their side data, an unusable frame
// repeating the picture before, a cut frame or a failed read ending the
// run, a writer that stops taking records, an interrupt, and a frame file
// that is one of the inputs (refused before anything is cut, or caught
// when a bitmap turns out to be it).  The records are checked against the
// test's own model of a record, not against the packer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "e2e_helpers.h"
#include "frame_file.h"
#include "picture/frame_stream_reader.h"
#include "picture/bitmap_series.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/input_file.h"
#include "platform/pipes.h"
#include "platform/signals.h"
#include "side_data.h"

namespace {

// A frame source that says, frame by frame, what a test tells it to.
struct ScriptedFrame {
    FrameRead read = FrameRead::whole;
    int seed = 0;  // the patterned bitmap a whole frame holds
};

class ScriptedFrames : public FrameSource {
public:
    explicit ScriptedFrames(std::vector<ScriptedFrame> frames) : frames_(std::move(frames)) {}

    Result<FrameArrival> frame_arrives(std::int32_t k) override {
        return static_cast<std::size_t>(k) < frames_.size() ? FrameArrival::arrives : FrameArrival::ended;
    }
    Result<FrameRead> read_frame(std::int32_t k, BitmapBuffer& bitmap, const FrameFileStart&) override {
        const ScriptedFrame& frame = frames_[static_cast<std::size_t>(k)];
        if (frame.read == FrameRead::whole) {
            const Bytes bytes = patterned_bitmap(frame.seed);
            std::memcpy(bitmap.data(), bytes.data(), bitmap.size());
        } else {
            bitmap.fill(0xEE);  // what a bad read may leave: never to be packed
        }
        ++finished_expected_;
        return frame.read;
    }
    std::optional<Failure> finish_frame() override {
        ++finished_;
        return std::nullopt;
    }
    std::optional<std::string> refusal(const FileIdentity& frame, const char*) const override {
        if (refused.known && same_file(frame, refused))
            return "is the scripted input";
        return std::nullopt;
    }

    FileIdentity refused;  // a file this source says it reads
    int finished_ = 0, finished_expected_ = 0;

private:
    std::vector<ScriptedFrame> frames_;
};

// Side data of frame k: the side_slice of a known side-data file.
class MemorySide : public SideDataSource {
public:
    explicit MemorySide(std::size_t frames) : side_(side_data(frames * SIDE_DATA_SIZE)) {}
    Result<bool> read(std::int32_t k, SideBlock& block) override {
        const Bytes slice = side_slice(side_, static_cast<std::size_t>(k));
        std::memcpy(block.data(), slice.data(), slice.size());
        return true;
    }
    Bytes slice(std::size_t k) const { return side_slice(side_, k); }

private:
    Bytes side_;
};

// Records kept in memory; it stops taking them after `room`.
class MemoryWriter : public RecordWriter {
public:
    explicit MemoryWriter(std::size_t room = SIZE_MAX) : room_(room) {}
    Result<bool> append_frame_record(const PictureBlock& picture, const SideBlock& side) override {
        if (records.size() >= room_)
            return false;
        Bytes record(picture.begin(), picture.end());
        record.insert(record.end(), side.begin(), side.end());
        records.push_back(record);
        return true;
    }
    const FrameFileStart& start() const override { return start_; }

    std::vector<Bytes> records;

private:
    std::size_t room_;
    FrameFileStart start_;
};

struct LoopCase {
    const char* what;
    std::vector<ScriptedFrame> frames;
    std::optional<std::int32_t> last_frame;
    std::size_t writer_room;
    ConversionEnd end;
    std::vector<int> record_seeds;  // the bitmap each record shows
};

TEST(ConversionRun, EachOutcomeOfASourceOrAWriterEndsTheRunAsItShould) {
    const auto whole = [](int seed) { return ScriptedFrame{FrameRead::whole, seed}; };
    const ScriptedFrame unusable{FrameRead::unusable, 0}, cut{FrameRead::cut, 0};
    const LoopCase cases[] = {
        {"every frame to the last", {whole(1), whole(2), whole(3), whole(4)}, 2, SIZE_MAX,
         ConversionEnd::last_reached, {1, 2, 3}},
        {"a stream that ends", {whole(1), whole(2)}, std::nullopt, SIZE_MAX, ConversionEnd::input_ended, {1, 2}},
        {"an unusable frame repeats the one before", {whole(5), unusable, whole(6)}, 2, SIZE_MAX,
         ConversionEnd::last_reached, {5, 5, 6}},
        {"a cut frame ends the run without its record", {whole(1), cut, whole(2)}, 2, SIZE_MAX,
         ConversionEnd::picture_cut, {1}},
        {"a writer that stops", {whole(1), whole(2), whole(3)}, 2, 2, ConversionEnd::stopped, {1, 2}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFrames source(c.frames);
        MemorySide side(c.frames.size());
        MemoryWriter writer(c.writer_room);
        const ConversionResult result = run_conversion(source, side, writer, c.last_frame);
        EXPECT_EQ(result.end, c.end);
        ASSERT_EQ(writer.records.size(), c.record_seeds.size());
        EXPECT_EQ(result.records, static_cast<std::int64_t>(c.record_seeds.size()));
        for (std::size_t k = 0; k < c.record_seeds.size(); ++k)
            EXPECT_EQ(writer.records[k], expected_record(patterned_bitmap(c.record_seeds[k]), side.slice(k)))
                << "record " << k;
        EXPECT_EQ(source.finished_, source.finished_expected_) << "every frame read is finished";
    }
}

// A cut stream and a stream that ends before the last frame asked for,
// through framepack's own stream reader on a pipe.
TEST(ConversionRun, AStreamCutInsideAFrameOrShortOfTheLastEndsTheRun) {
    const Bytes frame0 = pgm_frame(patterned_bitmap(1)), frame1 = pgm_frame(patterned_bitmap(2));
    struct StreamCase {
        const char* what;
        Bytes stream;
        std::optional<std::int32_t> last_frame;
        ConversionEnd end;
        std::size_t records;
    };
    Bytes half = frame0;
    half.insert(half.end(), frame1.begin(), frame1.begin() + static_cast<long>(frame1.size() / 2));
    Bytes both = frame0;
    both.insert(both.end(), frame1.begin(), frame1.end());
    const StreamCase cases[] = {
        {"cut inside frame 1", half, std::nullopt, ConversionEnd::picture_cut, 1},
        {"ends before the last", both, 5, ConversionEnd::input_failed, 2},
        {"ends with no last asked", both, std::nullopt, ConversionEnd::input_ended, 2},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        int read_end = -1, write_end = -1;
        ASSERT_TRUE(open_pipe(read_end, write_end));
        ASSERT_TRUE(write_fully(write_end, c.stream.data(), c.stream.size(), WhenInterrupted::write_on));
        close_file(write_end);
        StreamFrameSource source(StreamFormat::pgm, c.last_frame, read_end, "the pipe");
        MemorySide side(2);
        MemoryWriter writer;
        const ConversionResult result = run_conversion(source, side, writer, c.last_frame);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(writer.records.size(), c.records);
        if (!writer.records.empty()) {
            EXPECT_EQ(writer.records[0], expected_record(patterned_bitmap(1), side.slice(0)));
        }
        close_file(read_end);
    }
}

// A signal that comes after a record ends the run before the next frame,
// with the records made so far.  In a child of the test, since the
// interrupt stays for the process.
TEST(ConversionRun, AnInterruptEndsTheRunWithTheRecordsMade) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            catch_interrupts();
            ScriptedFrames source({{FrameRead::whole, 1}, {FrameRead::whole, 2}, {FrameRead::whole, 3}});
            MemorySide side(3);
            MemoryWriter writer;
            ConversionHooks hooks;
            hooks.record_made = [](std::int64_t records) {
                if (records == 2)
                    std::raise(SIGINT);
            };
            const ConversionResult result = run_conversion(source, side, writer, 2, hooks);
            const bool as_told = result.end == ConversionEnd::interrupted && result.records == 2 &&
                                 writer.records.size() == 2 && interrupt_received() == SIGINT;
            std::_Exit(as_told ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The writer asks each input whether the frame file is it, and refuses
// before anything is cut.
TEST(ConversionRun, AFrameFileThatIsAnInputIsRefusedUncut) {
    TempDir dir;
    const std::string frames = dir / "out.frames";
    const Bytes kept(RECORD_SIZE, 0x5A);
    write_file(frames, kept);
    for (const bool through_temporary : {false, true}) {
        SCOPED_TRACE(through_temporary ? "through a temporary file" : "in place");
        ScriptedFrames source({});
        source.refused = identify_file(frames.c_str());
        SideData side;
        FrameFileWriter writer;
        FrameFileWay way;
        way.through_temporary = through_temporary;
        EXPECT_FALSE(writer.open(frames.c_str(), {&source, &side}, way).value);
        EXPECT_EQ(read_file(frames), kept);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++files;
        EXPECT_EQ(files, 1u) << "nothing beside the frame file: no temporary file, no lock";
    }
}

// A bitmap that is the frame file under a name no check before the run
// could see (made during the run) is refused when read, even where the
// file holds a whole bitmap's bytes by then; its frame repeats the picture
// before.
TEST(ConversionRun, ABitmapThatTurnsOutToBeTheFrameFileIsRefusedWhenRead) {
    constexpr int LAST = 19;  // past the records the writer holds before its first write
    TempDir dir;
    const std::string prefix = dir / "shot";
    for (int k = 0; k < LAST; ++k)
        write_bitmap(dir.path(), bitmap_name("shot", k), patterned_bitmap(k + 1));
    const std::string frames = dir / "out.frames";
    BitmapSeries source(prefix.c_str(), LAST);
    MemorySide side(LAST + 1);
    FrameFileWriter writer;
    ASSERT_TRUE(writer.open(frames.c_str(), {&source}).value);
    ConversionHooks hooks;
    std::vector<Failure> failures;
    hooks.failed = [&](const Failure& failure) { failures.push_back(failure); };
    hooks.frame_starts = [&](std::int32_t k) {
        if (k == LAST)
            std::filesystem::create_hard_link(frames, dir / bitmap_name("shot", LAST));
    };
    const ConversionResult result = run_conversion(source, side, writer, LAST, hooks);
    EXPECT_TRUE(writer.close().value);
    EXPECT_EQ(result.end, ConversionEnd::last_reached);
    const Bytes file = read_file(frames);
    ASSERT_EQ(file.size(), (LAST + 1) * RECORD_SIZE);
    ASSERT_GE(file.size() - RECORD_SIZE, BITMAP_SIZE) << "the frame file held a whole bitmap's bytes";
    const Bytes last(file.end() - RECORD_SIZE, file.end());
    EXPECT_EQ(last, expected_record(patterned_bitmap(LAST), side.slice(LAST))) << "the last frame repeats the one before";
    ASSERT_EQ(failures.size(), 1u) << "the refusal is given to the program";
    EXPECT_EQ(failures[0].name, dir / bitmap_name("shot", LAST));
    EXPECT_EQ(failures[0].what, "is the frame file");
}

}  // namespace
