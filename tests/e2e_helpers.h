// Helpers for end-to-end tests: a fresh temporary folder per test, fixture
// files written into it, and runs of a built program with its stdout,
// stderr and exit status captured.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame_format.h"
#include "platform/terminal.h"

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    int signal = 0;   // the signal that ended the run, if one did (POSIX), told apart from an exit with 128 + N
    std::string out;      // lines end in \n, whatever the platform writes
    std::string err;
    std::string raw_out;  // standard output byte for byte
    std::string terminal;  // what a pseudo-terminal showed, of either stream
};

// A folder under the system's temporary folder, removed with all it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
bool file_exists(const std::string& path);

// A source bitmap whose samples are all `sample` and whose header and row 39
// are filled with `filler`, so tests see whether those bytes leak through.
Bytes uniform_bitmap(std::uint8_t sample, std::uint8_t filler = 0xA5);
// A source bitmap of distinct, frame-dependent samples.
Bytes patterned_bitmap(int seed);
void write_bitmap(const std::string& dir, const std::string& name, const Bytes& bytes);
// The samples of a bitmap, rows 0 to `rows` - 1, as a raw stream frame.
Bytes samples_of(const Bytes& bitmap, std::size_t rows = BITMAP_ROWS);
// The bitmap's samples as a 304x40 binary PGM frame, as ffmpeg writes one.
Bytes pgm_frame(const Bytes& bitmap);

// Side data whose byte i is a function of i alone, easy to check by offset.
Bytes side_data(std::size_t size);

// What differs between the platforms the tests run on.
extern const bool IS_POSIX;  // for /dev/full, ulimit, pseudo-terminals, long names
extern const char FOLDER_READ_FAILURE[];    // a folder opened as an input file
extern const char FOLDER_CREATE_FAILURE[];  // a folder opened as an output file
#define SKIP_UNLESS_POSIX(what) \
    if (!IS_POSIX) GTEST_SKIP() << "skipped on Windows: needs " what

std::string make_temp_dir();

// Whether ffmpeg and ffprobe are on the PATH, for the tests that make and
// decode videos.
bool have_ffmpeg();
#define SKIP_WITHOUT_FFMPEG() \
    if (!have_ffmpeg()) GTEST_SKIP() << "needs ffmpeg (scripts/install-build-deps installs it)"

// Where a program's standard output or error goes in a run.
enum class Output {
    captured,        // a file of its own, read back into RunResult
    terminal,        // a pseudo-terminal (POSIX), read back into RunResult::terminal
    same_as_stdout,  // standard error only: where standard output goes
};

struct RunOptions {
    std::string cwd;         // empty: the test's own working folder
    std::string stdin_file;  // empty: the null device
    Output out = Output::captured;
    Output err = Output::captured;
    bool ignore_interrupt = false;  // SIGINT ignored from the start, as nohup does (POSIX)
    int terminal_columns = 80;      // the pseudo-terminal's width
    // The pseudo-terminal is the run's controlling terminal and answers
    // Ctrl+C (0x03 written to it) as a terminal does: SIGINT, and ^C echoed.
    bool terminal_keys = false;
};

// The options of a run in folder `cwd`, and of one that reads `file` as its
// standard input; everything else as by default.
RunOptions in_folder(const std::string& cwd);
RunOptions reading(const std::string& file);

// Runs `program` with `args` to its end.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});
RunResult run_framepack(const std::vector<std::string>& args, const RunOptions& options = {});
// Runs a shell command line; for limits that only a shell sets (ulimit).
// POSIX only.
RunResult run_shell(const std::string& script, const std::vector<std::string>& args);

// A run left going for the test to act on, with signals for instance, then
// ended with finish_program.  POSIX only.
struct RunningProgram {
    int pid = -1;
    int out_fd = -1, err_fd = -1, terminal_fd = -1;
};
RunningProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options = {});
// Waits for the run to end, at most `timeout_seconds`: one that has not
// ended then is killed, and the test fails rather than hang.
RunResult finish_program(RunningProgram& run, int timeout_seconds = 300);

// Waits, at most `timeout_seconds`, until `state` holds; whether it does.
bool wait_until(const std::function<bool()>& state, int timeout_seconds = 30);

// All of a file open on `fd`, from its start.  POSIX only.
std::string slurp_descriptor(int fd);
// Waits, at most `timeout_seconds`, until the run's standard output holds
// `text`; whether it does.  POSIX only.
bool wait_for_output(const RunningProgram& run, const std::string& text, int timeout_seconds = 60);

// A mark in the environment of every process this test starts from now
// on, and of what those start in turn, which no other process on the
// machine has: the processes a test left behind are found by it, never
// another user's ffmpeg or sleep.  Those still living are killed when the
// mark goes.  Linux only (it reads /proc).
class ProcessMark {
public:
    ProcessMark();
    ~ProcessMark();
    ProcessMark(const ProcessMark&) = delete;
    ProcessMark& operator=(const ProcessMark&) = delete;
    // The command lines of the marked processes that live (the test's own
    // process left out), words joined by spaces.
    std::vector<std::string> living() const;
    // Waits, at most `timeout_seconds`, until `count` of them run a command
    // line that begins with `command`; whether they do.
    bool wait_for(const std::string& command, std::size_t count = 1, int timeout_seconds = 30) const;

private:
    std::string entry_;  // "FRAMEPACK_TEST_MARK=..."
};

// Stand-ins for ffmpeg and ffprobe in `dir`/bin, to put first on the PATH:
// shell scripts with these bodies.  Returns the folder.  POSIX only.
std::string write_stand_ins(const TempDir& dir, const std::string& ffprobe_body, const std::string& ffmpeg_body);
// A stand-in ffmpeg body that writes `frames` black 304x40 PGM frames.
std::string black_pgm_frames(int frames);
// The shared fixture of the video tests.  A clip made by ffmpeg from lavfi
// `sources` (a picture, a sound), encoded with `codecs` (such as
// "-c:v ffv1") into `path`; the same with a picture and a sound, the sound
// left out when empty.  POSIX only.
void make_lavfi_clip(const std::string& path, const std::vector<std::string>& sources, const std::string& codecs);
void make_lavfi_clip(const std::string& path, const std::string& picture, const std::string& sound,
                     const std::string& codecs);
// Damages the clip at `path` inside: 64 bytes zeroed at nine places from
// byte 20000, which ffmpeg decodes past, mending the frames around them.
// POSIX only.
void damage_clip(const std::string& path);
// What framepack-video says of the ffmpeg errors met decoding `clip` all
// the same: a pattern of its whole standard error.  POSIX only.
std::string decoding_errors_note(const std::string& clip);
// A fresh temporary folder with the names of a clip and a frame file in it.
class VideoFiles : public ::testing::Test {
protected:
    TempDir dir;
    std::string clip = dir / "clip.mkv";
    std::string frames = dir / "out.frames";
};
// framepack-video, run as run_program runs any program.
RunResult run_video(const std::vector<std::string>& args, const RunOptions& options = {});
// How loud frame k's side data is: the mean and the largest distance of
// its samples from the silent 128.
double mean_loudness(const Bytes& frames, std::size_t k);
int peak_loudness(const Bytes& frames, std::size_t k);
// How many files in `dir` have the extension ".tmp" or ".lock" (a run's
// records, a piped video's copy, a frame file's lock): none should be left.
std::size_t temporary_files(const std::string& dir);

// "\nFrame: 0\nFrame: 1..." for frames 0 to last.
std::string progress_text(int last);

// Expected records come from two sources, and they catch different faults.
// uniform_record is built from the format's value tables alone (bytes 0x55,
// 0x99, ... per half), an independent model: tests built on it catch
// packing faults.  expected_record packs with the project's own packer, so
// tests built on it check the plumbing (which picture and which side data
// land in which record, repeats, zero fill), not the packing itself.
Bytes uniform_record(std::uint8_t left, std::uint8_t right, const Bytes& side_slice);
Bytes expected_record(const Bytes& bitmap, const Bytes& side_slice);
// The level (0..3) of sample x of row y in record k of a frame file.
unsigned level_of(const Bytes& frames, std::size_t k, std::size_t y, std::size_t x);

// Frame k's SIDE_DATA_SIZE bytes of a side-data file that holds them all.
Bytes side_slice(const Bytes& side, std::size_t frame);
// The frame file for frames 0..last of patterned_bitmap(k) and `side`.
Bytes expected_patterned_frames(int last, const Bytes& side);

// The name framepack reads frame k's bitmap from: prefix, k, ".bmp".
std::string bitmap_name(const std::string& prefix, int k);

// The files of one conversion in a fresh folder: frame file, side data and
// the bitmap prefix "pic", for test fixtures to inherit.
struct ConversionFiles {
    TempDir dir;
    std::string frames = dir / "out.frames";
    std::string side = dir / "side.dat";
    std::string prefix = dir / "pic";

    std::string bitmap(int k) const { return bitmap_name(prefix, k); }
    // patterned_bitmap(k) as the bitmap of frames 0..last.
    void write_patterned_bitmaps(int last) const;
    // Those bitmaps and side data for frames 0..last; returns the frame file
    // a clean run writes.
    Bytes write_patterned_conversion(int last) const;
};
