// The contact sheet: frames in a grid, left to right then top to bottom,
// each frame its 39 packed rows of 304 levels, cells parted by a thin
// separator and no border around the whole.
#pragma once

#include <cstdint>

#include "frame_records.h"

constexpr std::uint32_t SEPARATOR_WIDTH = 2;     // pixels between cells, at every scale
constexpr std::uint32_t MAX_SHEET_SIDE = 1000000;  // the largest side libpng writes by default
constexpr std::uint8_t SEPARATOR_INDEX = LEVEL_COUNT;      // palette entry after the greys

struct SheetLayout {
    RecordSelection records;
    std::uint32_t frames = 0;  // records.count
    std::uint32_t columns = 0;  // no more than frames
    std::uint32_t scale = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Lays out the records (at least one).  Returns false, and reports it
// against `png_name`, when the sheet would be larger than a PNG may be.
bool plan_contact_sheet(const RecordSelection& records, std::uint32_t columns,
                        std::uint32_t scale, const char* png_name, SheetLayout& layout);

// Reads the frames and writes the sheet to `png_name`.  Failures are reported.
bool render_contact_sheet(FrameRecords& frames, const SheetLayout& layout, const char* png_name);
