// Hand-packed frame records for frameview's tests.
#include "frame_model.h"

// Four two-bit samples share a byte and a row takes 76 bytes: sample 5 of row 2 goes to byte 2 *
// 76 + 1 = 153, shifted left by 4. level must return 0 to 3, or neighbouring samples are spoiled.
Bytes record_with_levels(const LevelFunction& level) {
    Bytes record(RECORD_SIZE, 0);
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            record[y * 76 + x / 4] |= static_cast<std::uint8_t>(level(y, x) << (6 - 2 * (x % 4)));
    return record;
}

// The steps 5 and 7 are odd, so adjacent rows and adjacent frames differ at the same x.
unsigned frame_pattern(int frame, std::size_t y, std::size_t x) {
    return static_cast<unsigned>((x / 3 + y * 5 + static_cast<std::size_t>(frame) * 7) % 4);
}

Bytes frame_file_from(int frames, const FrameLevels& level) {
    Bytes file;
    for (int k = 0; k < frames; ++k) {
        Bytes record = record_with_levels([&](std::size_t y, std::size_t x) { return level(k, y, x); });
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

Bytes frame_file_of(int frames) { return frame_file_from(frames, frame_pattern); }

RunResult run_frameview(const std::vector<std::string>& args) { return run_program(FRAMEVIEW_PATH, args); }
