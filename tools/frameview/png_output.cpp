// libpng reports errors by longjmp, which must not cross a C++ object with
// a destructor: encode_png holds only plain locals, and everything it needs
// is made by its caller.
#include "png_output.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "output_file.h"

namespace {

// Handed to libpng twice, as its error pointer and as its I/O pointer, so the callbacks below
// reach the file and the message buffer without globals. It lives in write_palette_png, outside
// the frames the longjmp skips.
struct PngTarget {
    OutputFile file;
    char libpng_message[200];  // set when libpng itself gave up
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* target = static_cast<PngTarget*>(png_get_error_ptr(png));
    std::snprintf(target->libpng_message, sizeof target->libpng_message, "%s", message);
    png_longjmp(png, 1);
}

// An empty handler, because libpng given none prints its warnings to standard error.
void on_png_warning(png_structp, png_const_charp) {}

// A failed write does not return to libpng: png_error ends in on_png_error's longjmp. write_output
// has kept the errno by then, and finish_output_file reports that in preference to "write failed".
void write_to_stream(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    if (!write_output(target->file, data, length))
        png_error(png, "write failed");
}

// The result can be dropped: a failed flush sets the stream's error flag, which finish_output_file
// tests before it calls the picture complete.
void flush_stream(png_structp png) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    std::fflush(target->file.stream.get());
}

enum class PngEncoding {
    encoded,
    libpng_failed,      // libpng_message says why
    row_filler_gave_up, // and has said why
};

// palette_size must not exceed PNG_MAX_PALETTE_LENGTH, the size of the local colour table, and
// `row` must hold width bytes, one index to a pixel. Each way out destroys the libpng structures
// but leaves the stream open for finish_output_file.
PngEncoding encode_png(PngTarget* target, std::uint32_t width, std::uint32_t height,
               const PaletteColour* palette, int palette_size, RowFiller fill_row,
               void* context, std::uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, target, on_png_error,
                                              on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        std::snprintf(target->libpng_message, sizeof target->libpng_message, "out of memory");
        png_destroy_write_struct(&png, nullptr);
        return PngEncoding::libpng_failed;
    }
    // png and info get their values before setjmp and keep them while libpng can still jump, so
    // both are valid here without being volatile.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return PngEncoding::libpng_failed;
    }
    png_set_write_fn(png, target, write_to_stream, flush_stream);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[PNG_MAX_PALETTE_LENGTH];
    for (int i = 0; i < palette_size; ++i)
        colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
    png_set_PLTE(png, info, colours, palette_size);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!fill_row(context, y, row)) {
            png_destroy_write_struct(&png, &info);
            return PngEncoding::row_filler_gave_up;
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return PngEncoding::encoded;
}

}  // namespace

bool write_palette_png(const char* name, std::uint32_t width, std::uint32_t height,
                       const PaletteColour* palette, int palette_size, RowFiller fill_row,
                       void* context) {
    // Allocated before the file is created, so running out of memory here leaves nothing on disk.
    std::vector<std::uint8_t> row(width);
    PngTarget target{};
    if (!create_output_file(name, target.file))
        return false;
    const PngEncoding outcome = encode_png(&target, width, height, palette, palette_size, fill_row, context,
                                           row.data());
    // A row filler that gave up has said why already.
    return finish_output_file(target.file, outcome == PngEncoding::encoded,
                              outcome == PngEncoding::libpng_failed ? target.libpng_message : "");
}
