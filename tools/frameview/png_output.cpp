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

#include "console.h"
#include "platform.h"

namespace {

struct PngTarget {
    std::FILE* stream;
    int write_errno;           // set when the file refused bytes
    char libpng_message[200];  // set when libpng itself gave up
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* target = static_cast<PngTarget*>(png_get_error_ptr(png));
    std::snprintf(target->libpng_message, sizeof target->libpng_message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void write_to_stream(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, target->stream) != length) {
        target->write_errno = errno;
        png_error(png, "write failed");
    }
}

void flush_stream(png_structp png) {
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    std::fflush(target->stream);
}

// Returns 0 when the image was encoded, 1 when libpng failed, 2 when the
// row filler gave up.
int encode_png(PngTarget* target, std::uint32_t width, std::uint32_t height,
               const PaletteColour* palette, int palette_size, RowFiller fill_row,
               void* context, std::uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, target, on_png_error,
                                              on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        std::snprintf(target->libpng_message, sizeof target->libpng_message, "out of memory");
        png_destroy_write_struct(&png, nullptr);
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 1;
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
            return 2;
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

bool write_palette_png(const char* name, std::uint32_t width, std::uint32_t height,
                       const PaletteColour* palette, int palette_size, RowFiller fill_row,
                       void* context) {
    std::vector<std::uint8_t> row(width);
    PngTarget target{std::fopen(name, "wb"), 0, ""};
    if (target.stream == nullptr) {
        report_failure(name, "cannot create", errno);
        return false;
    }
    const FileIdentity written = identify_stream(target.stream);
    int outcome = encode_png(&target, width, height, palette, palette_size, fill_row, context,
                             row.data());
    bool flushed = outcome == 0 && std::fflush(target.stream) == 0;
    if (outcome == 0 && !flushed)
        target.write_errno = errno;
    bool closed = std::fclose(target.stream) == 0;
    if (outcome == 0 && flushed && !closed)
        target.write_errno = errno;
    if (outcome == 0 && flushed && closed)
        return true;

    if (target.write_errno != 0)
        report_failure(name, "cannot write", target.write_errno);
    else if (outcome == 1)
        report_failure(name, (std::string("cannot write: ") + target.libpng_message).c_str());
    // Only the regular file this run wrote goes; a device such as /dev/full
    // stays, and so does whatever the name has come to mean since.
    if (written.regular && same_file(identify_file(name), written))
        std::remove(name);
    return false;
}
