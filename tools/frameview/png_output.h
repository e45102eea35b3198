// Writing an 8-bit palette PNG row by row with libpng, so a sheet of any
// height needs one row of pixels in memory.
#pragma once

#include <cstdint>

#include "output_file.h"  // PaletteColour

// Fills pixel row y (width palette indices); returns false to abandon the
// image, having reported why (or on an interrupt, which main reports).
using RowFiller = bool (*)(void* context, std::uint32_t y, std::uint8_t* row);

// Writes the image to `name`.  Failures are reported; a file that was not
// written to the end is removed.
bool write_palette_png(const char* name, std::uint32_t width, std::uint32_t height,
                       const PaletteColour* palette, int palette_size, RowFiller fill_row,
                       void* context);
