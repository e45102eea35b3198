// Show that SIGINT, SIGTERM and SIGHUP end a run at once, even one that waits
// for a frame, for side data or for a bitmap to open, that the frame file
// then holds whole records only, exactly as a clean run writes them (a
// second signal included), that the message says which frames it holds,
// and that a signal ignored at start stays ignored.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(Interrupt, SignalsWhileRunningAndWhileWaiting) {
    GTEST_SKIP() << "skipped on Windows: needs POSIX signals and FIFOs";
}

#else

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

Bytes read_exactly(int fd, std::size_t size) {
    Bytes bytes(size);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, bytes.data() + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

Bytes read_to_end(int fd) {
    Bytes bytes;
    std::uint8_t chunk[1 << 16];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

void write_all(int fd, const Bytes& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Long enough for a run to have reached the wait the test set up for it.
void let_it_wait() { usleep(300 * 1000); }

std::string interrupted(const std::string& frame_file, const std::string& holds) {
    return "framepack: " + frame_file + ": interrupted: " + holds + "\n";
}

class Interrupt : public ::testing::Test, protected ConversionFiles {
protected:
    // Enough frames that the records overflow the pipe and the buffers.
    static constexpr int last = 99;
    std::string fifo = dir / "run.fifo";
    Bytes clean;

    void SetUp() override {
        clean = write_patterned_conversion(last);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }

    // The first `records` records of a clean run.
    Bytes clean_start(std::size_t records) const {
        return Bytes(clean.begin(), clean.begin() + static_cast<long>(records * RECORD_SIZE));
    }
};

// A frame file that is a FIFO the test reads: the run waits inside its
// conversion whenever the test stops reading, so a signal lands mid-run.
TEST_F(Interrupt, SignalEndsTheRunOnARecordBoundaryAndSaysWhatTheFileHolds) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        RunningProgram run = start_program(FRAMEPACK_PATH, {fifo, side, prefix, std::to_string(last)});
        const int frame_reader = open(fifo.c_str(), O_RDONLY);
        Bytes got = read_exactly(frame_reader, 5 * RECORD_SIZE);  // the run is under way
        kill(run.pid, signal_number);
        const Bytes rest = read_to_end(frame_reader);
        got.insert(got.end(), rest.begin(), rest.end());
        close(frame_reader);
        RunResult result = finish_program(run, 10);

        EXPECT_EQ(result.status, 128 + signal_number);
        ASSERT_EQ(got.size() % RECORD_SIZE, 0u) << "the file must hold whole records only";
        const std::size_t held = got.size() / RECORD_SIZE;
        ASSERT_GE(held, 5u);
        ASSERT_LT(held, static_cast<std::size_t>(last + 1)) << "the signal came too late to test";
        EXPECT_EQ(got, clean_start(held));
        EXPECT_EQ(result.err, interrupted(fifo, "holds frames 0 to " + std::to_string(held - 1) + " of 0 to " +
                                                    std::to_string(last)));
    }
}

struct Wait {
    const char* what;
    bool stream;             // frames on standard input (the FIFO), or bitmaps
    const char* last_frame;  // "" for a stream without one
    int frames_fed;          // whole frames the test gives before the run waits
    std::size_t more_bytes;  // then this much of the next frame
    const char* holds;
};

const Wait WAITS[] = {
    {"stream, LAST_FRAME given, waiting for frame 2", true, "5", 2, 0, "holds frames 0 to 1 of 0 to 5"},
    {"stream without LAST_FRAME, waiting for frame 2", true, "", 2, 0, "holds frames 0 to 1"},
    {"stream, waiting inside frame 2", true, "", 2, 5000, "holds frames 0 to 1"},
    {"stream, waiting inside the header of frame 2", true, "", 2, 7, "holds frames 0 to 1"},
    {"stream, waiting for the first frame", true, "", 0, 0, "holds no frame"},
    {"stream, LAST_FRAME given, waiting for the first frame", true, "5", 0, 0, "holds no frame of 0 to 5"},
    {"bitmaps, waiting for the writer of bitmap 3 (a FIFO)", false, "5", 3, 0, "holds frames 0 to 2 of 0 to 5"},
};

TEST_F(Interrupt, SignalEndsARunThatWaitsForInputAtOnce) {
    for (const auto& c : WAITS) {
        SCOPED_TRACE(c.what);
        fs::remove(frames);
        RunOptions options;
        std::vector<std::string> args;
        if (c.stream) {
            args = {"--stdin", "pgm", frames, side};
            if (*c.last_frame)
                args.push_back(c.last_frame);
            options.stdin_file = fifo;  // the run's open waits for the writer below
        } else {
            args = {frames, side, dir / "mixed", c.last_frame};
            for (int k = 0; k < c.frames_fed; ++k)
                write_file(bitmap_name(dir / "mixed", k), patterned_bitmap(k));
            ASSERT_EQ(mkfifo(bitmap_name(dir / "mixed", c.frames_fed).c_str(), 0600), 0);
        }
        RunningProgram run = start_program(FRAMEPACK_PATH, args, options);
        int feeder = -1;
        if (c.stream) {
            feeder = open(fifo.c_str(), O_WRONLY);
            for (int k = 0; k < c.frames_fed; ++k)
                write_all(feeder, pgm_frame(patterned_bitmap(k)));
            const Bytes next = pgm_frame(patterned_bitmap(c.frames_fed));
            write_all(feeder, Bytes(next.begin(), next.begin() + static_cast<long>(c.more_bytes)));
        }
        let_it_wait();
        kill(run.pid, SIGTERM);
        RunResult result = finish_program(run, 10);
        if (feeder >= 0)
            close(feeder);
        if (!c.stream)
            fs::remove(bitmap_name(dir / "mixed", c.frames_fed));

        EXPECT_EQ(result.status, 128 + SIGTERM);
        EXPECT_EQ(result.err, interrupted(frames, c.holds));
        EXPECT_EQ(read_file(frames), clean_start(static_cast<std::size_t>(c.frames_fed)));
    }
}

TEST_F(Interrupt, SignalEndsARunThatWaitsForSideDataAtOnce) {
    RunningProgram run = start_program(FRAMEPACK_PATH, {frames, fifo, prefix, "5"});
    const int writer = open(fifo.c_str(), O_WRONLY);
    const Bytes side_bytes = read_file(side);
    write_all(writer, Bytes(side_bytes.begin(), side_bytes.begin() + 2 * SIDE_DATA_SIZE + 100));
    let_it_wait();
    kill(run.pid, SIGTERM);
    RunResult result = finish_program(run, 10);
    close(writer);

    EXPECT_EQ(result.status, 128 + SIGTERM);
    EXPECT_EQ(result.err, interrupted(frames, "holds frames 0 to 1 of 0 to 5"));
    EXPECT_EQ(read_file(frames), clean_start(2));
}

TEST_F(Interrupt, SecondSignalLeavesWholeRecordsOnly) {
    // Frames 0 to 19 and half of frame 20, then the run waits.  Two signals
    // that arrive together end it at once, before the records it still
    // holds are written out: what it wrote before must be whole records.
    RunOptions from_fifo;
    from_fifo.stdin_file = fifo;
    RunningProgram run = start_program(FRAMEPACK_PATH, {"--stdin", "pgm", frames, side}, from_fifo);
    const int feeder = open(fifo.c_str(), O_WRONLY);
    for (int k = 0; k < 20; ++k)
        write_all(feeder, pgm_frame(patterned_bitmap(k)));
    const Bytes next = pgm_frame(patterned_bitmap(20));
    write_all(feeder, Bytes(next.begin(), next.begin() + static_cast<long>(next.size() / 2)));
    let_it_wait();
    kill(run.pid, SIGSTOP);  // both signals are then delivered at once
    kill(run.pid, SIGTERM);
    kill(run.pid, SIGINT);
    kill(run.pid, SIGCONT);
    RunResult result = finish_program(run, 10);
    close(feeder);

    EXPECT_TRUE(result.status == 128 + SIGTERM || result.status == 128 + SIGINT) << result.status;
    const Bytes written = read_file(frames);
    ASSERT_EQ(written.size() % RECORD_SIZE, 0u) << "a record was cut: " << written.size() << " bytes";
    EXPECT_EQ(written, clean_start(written.size() / RECORD_SIZE));
}

TEST_F(Interrupt, SecondSignalEndsTheRunAtOnce) {
    RunningProgram run = start_program(FRAMEPACK_PATH, {fifo, side, prefix, std::to_string(last)});
    const int frame_reader = open(fifo.c_str(), O_RDONLY);
    read_exactly(frame_reader, RECORD_SIZE);
    // Nobody reads now: the pipe fills and the run waits to write, and
    // cannot reach its next frame.
    let_it_wait();
    kill(run.pid, SIGTERM);
    usleep(20000);
    kill(run.pid, SIGTERM);
    RunResult result = finish_program(run, 10);
    close(frame_reader);
    EXPECT_EQ(result.signal, SIGTERM) << "not ended by the signal itself (status " << result.status << ")";
    EXPECT_EQ(result.err, "");
}

TEST_F(Interrupt, SignalIgnoredAtStartStaysIgnored) {
    RunOptions as_nohup;
    as_nohup.ignore_interrupt = true;
    RunningProgram run = start_program(FRAMEPACK_PATH, {fifo, side, prefix, std::to_string(last)}, as_nohup);
    const int frame_reader = open(fifo.c_str(), O_RDONLY);
    Bytes got = read_exactly(frame_reader, 5 * RECORD_SIZE);
    kill(run.pid, SIGINT);
    const Bytes rest = read_to_end(frame_reader);
    got.insert(got.end(), rest.begin(), rest.end());
    close(frame_reader);
    RunResult result = finish_program(run, 10);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(got, clean);
    EXPECT_EQ(result.err, "");
}

}  // namespace

#endif  // _WIN32
