// Writing an animated GIF with giflib, one frame at a time and one pixel
// row at a time: a frame is a sub-image of the screen, shown for its delay
// over what the frames before it left there.
#pragma once

#include <cstdint>

#include "output_file.h"

struct GifFileType;

// A GIF being written, owned whole: giflib's state freed when it goes,
// unless end_gif ended it.
struct GifOutput {
    GifOutput() = default;
    ~GifOutput();
    GifOutput(const GifOutput&) = delete;
    GifOutput& operator=(const GifOutput&) = delete;

    OutputFile file;
    GifFileType* gif = nullptr;
    int gif_error = 0;  // giflib's code for its last failure
};

struct GifRect {
    std::uint16_t left, top, width, height;
};

// Fills pixel row y (0 to the rectangle's height - 1, `width` palette
// indices); returns false to abandon the image, as the PNG's filler does.
using GifRowFiller = bool (*)(void* context, std::uint16_t y, std::uint8_t* row);

// Creates the file and writes the screen, the palette (a power of two of
// colours, 2 to 256) and the extension that makes viewers loop forever.
bool begin_gif(const char* name, std::uint16_t width, std::uint16_t height,
               const PaletteColour* palette, int palette_size, GifOutput& out);

// Appends a frame: `rect` of the screen, drawn over the frame before it
// (never disposed), shown for `delay` hundredths of a second.
bool put_gif_frame(GifOutput& out, std::uint16_t delay, const GifRect& rect, GifRowFiller fill_row,
                   void* context);

// Ends the file.  When `complete` is false, or anything failed, the failure
// is reported and the file removed.  Returns whether the GIF is whole.
bool end_gif(GifOutput& out, bool complete);
