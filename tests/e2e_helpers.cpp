// Temporary folders, fixtures and process runs for the end-to-end tests.
// Programs are found through the paths CMake passes in as definitions; what
// differs between platforms is in e2e_platform_*.cpp.
#include "e2e_helpers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "picture/pack_picture.h"

namespace fs = std::filesystem;

// Makes the inputs of end-to-end tests and works out the outputs they should give. Bitmaps and
// side data come from fixed formulas, so expected_patterned_frames can rebuild in memory the frame
// file that a run should write to disk. The helpers that look into frames index one byte vector at
// k * RECORD_SIZE, so record k must be there in full. The two run functions only put a program
// path in front of run_program.
TempDir::TempDir() : path_(make_temp_dir()) {}

TempDir::~TempDir() {
    // A destructor is noexcept by default, so an exception from the clean-up would end the whole
    // test process; the error_code overloads report here instead.
    std::error_code ignored;
    // A test may have taken write permission away from a folder.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, since writing to a stream that did not open leaves it
    // failed.
    if (!out)
        throw std::runtime_error("cannot write fixture " + path);
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) { return fs::exists(path); }

bool wait_until(const std::function<bool()>& state, int timeout_seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (!state()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return state();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Bytes uniform_bitmap(std::uint8_t sample, std::uint8_t filler) {
    Bytes bitmap(BITMAP_SIZE, sample);
    std::fill_n(bitmap.begin(), BITMAP_HEADER_SIZE, filler);
    std::fill(bitmap.begin() + BITMAP_HEADER_SIZE + PACKED_ROWS * ROW_SAMPLES, bitmap.end(), filler);
    return bitmap;
}

Bytes patterned_bitmap(int seed) {
    Bytes bitmap(BITMAP_SIZE);
    // An xorshift generator: a state of 0 would stay 0 for good, so the start value is far from
    // it. Seeds 0 and 1 start 7919 apart, and a seed gives the same bytes on every run, header
    // included.
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed) * 7919u;
    for (auto& byte : bitmap) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    return bitmap;
}

void write_bitmap(const std::string& dir, const std::string& name, const Bytes& bytes) {
    write_file(dir + "/" + name, bytes);
}

Bytes samples_of(const Bytes& bitmap, std::size_t rows) {
    auto from = bitmap.begin() + static_cast<long>(BITMAP_HEADER_SIZE);
    return Bytes(from, from + static_cast<long>(rows * ROW_SAMPLES));
}

Bytes pgm_frame(const Bytes& bitmap) {
    // With 304 samples and 40 rows this header is 14 bytes long, and the samples follow it
    // directly.
    const std::string header = "P5\n" + std::to_string(ROW_SAMPLES) + " " + std::to_string(BITMAP_ROWS) + "\n255\n";
    Bytes frame(header.begin(), header.end());
    const Bytes samples = samples_of(bitmap);
    frame.insert(frame.end(), samples.begin(), samples.end());
    return frame;
}

Bytes side_data(std::size_t size) {
    Bytes bytes(size);
    // The product wraps at 251 before 1 is added: i = 35 gives 246, i = 36 gives 252 % 251 + 1 =
    // 2. As 7 and 251 share no factor, the bytes repeat only after 251.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(1 + i * 7 % 251);  // never 0, so zero fill shows
    return bytes;
}

RunOptions in_folder(const std::string& cwd) {
    RunOptions options;
    options.cwd = cwd;
    return options;
}

RunOptions reading(const std::string& file) {
    RunOptions options;
    options.stdin_file = file;
    return options;
}

RunResult run_framepack(const std::vector<std::string>& args, const RunOptions& options) {
    return run_program(FRAMEPACK_PATH, args, options);
}

RunResult run_video(const std::vector<std::string>& args, const RunOptions& options) {
    return run_program(FRAMEPACK_VIDEO_PATH, args, options);
}

// Distance counts the same on both sides of 128: bytes 100 and 156 each add 28.
double mean_loudness(const Bytes& frames, std::size_t k) {
    double sum = 0;
    for (std::size_t i = 0; i < SIDE_DATA_SIZE; ++i)
        sum += std::abs(static_cast<int>(frames[k * RECORD_SIZE + SIDE_DATA_OFFSET + i]) - 128);
    return sum / SIDE_DATA_SIZE;
}

// A byte of 0 gives the largest possible result, 128, while 255 gives 127.
int peak_loudness(const Bytes& frames, std::size_t k) {
    int most = 0;
    for (std::size_t i = 0; i < SIDE_DATA_SIZE; ++i)
        most = std::max(most, std::abs(frames[k * RECORD_SIZE + SIDE_DATA_OFFSET + i] - 128));
    return most;
}

bool have_ffmpeg() {
    // The static keeps the first answer, so the shell is started at most once per process, and not
    // at all where IS_POSIX is false.
    static const bool found = IS_POSIX && run_shell("command -v ffmpeg && command -v ffprobe", {}).status == 0;
    return found;
}

std::string bitmap_name(const std::string& prefix, int k) { return prefix + std::to_string(k) + ".bmp"; }

void ConversionFiles::write_patterned_bitmaps(int last) const {
    for (int k = 0; k <= last; ++k)
        write_file(bitmap(k), patterned_bitmap(k));
}

Bytes ConversionFiles::write_patterned_conversion(int last) const {
    // The last frame is included, so last = 2 needs side data for three frames.
    const Bytes side_bytes = side_data(static_cast<std::size_t>(last + 1) * SIDE_DATA_SIZE);
    write_file(side, side_bytes);
    write_patterned_bitmaps(last);
    return expected_patterned_frames(last, side_bytes);
}

std::string progress_text(int last) {
    std::string text;
    for (int k = 0; k <= last; ++k)
        text += "\nFrame: " + std::to_string(k);
    return text;
}

Bytes uniform_record(std::uint8_t left, std::uint8_t right, const Bytes& side_slice) {
    Bytes record(RECORD_SIZE, 0);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t g = 0; g < PACKED_ROW_SIZE; ++g)
            record[y * PACKED_ROW_SIZE + g] = g < HALF_ROW_GROUPS ? left : right;
    std::copy(side_slice.begin(), side_slice.end(), record.begin() + SIDE_DATA_OFFSET);
    return record;
}

Bytes expected_record(const Bytes& bitmap, const Bytes& side_slice) {
    BitmapBuffer buffer{};
    // A short bitmap leaves the rest of the buffer 0, and a long one is cut at the buffer's size.
    std::copy_n(bitmap.begin(), std::min(bitmap.size(), buffer.size()), buffer.begin());
    PictureBlock picture{};
    pack_picture(buffer, picture);
    Bytes record(picture.begin(), picture.end());
    // A slice shorter than the block leaves zeros behind it; a longer one must not be passed, as
    // the copy would run past the end.
    Bytes side(SIDE_BLOCK_SIZE, 0);
    std::copy(side_slice.begin(), side_slice.end(), side.begin());
    record.insert(record.end(), side.begin(), side.end());
    return record;
}

unsigned level_of(const Bytes& frames, std::size_t k, std::size_t y, std::size_t x) {
    const std::uint8_t packed = frames[k * RECORD_SIZE + y * PACKED_ROW_SIZE + x / SAMPLES_PER_BYTE];
    // Shifting brings the wanted sample to the lowest bits, and the mask, 3 for four levels, drops
    // its neighbours in the byte.
    return (packed >> level_shift(x % SAMPLES_PER_BYTE)) & (LEVEL_COUNT - 1);
}

// The side data must reach the end of the frame asked for: frame 2 needs at least 3 *
// SIDE_DATA_SIZE bytes.
Bytes side_slice(const Bytes& side, std::size_t frame) {
    auto from = side.begin() + static_cast<long>(frame * SIDE_DATA_SIZE);
    return Bytes(from, from + SIDE_DATA_SIZE);
}

Bytes expected_patterned_frames(int last, const Bytes& side) {
    Bytes frames;
    for (int k = 0; k <= last; ++k) {
        Bytes record = expected_record(patterned_bitmap(k), side_slice(side, static_cast<std::size_t>(k)));
        frames.insert(frames.end(), record.begin(), record.end());
    }
    return frames;
}
