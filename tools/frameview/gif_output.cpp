// giflib in streaming mode: EGifOpen with our own write function, so the
// file is created, checked and cleaned up by the same code as the PNG.
#include "gif_output.h"

#include <gif_lib.h>

#include <cstring>
#include <vector>

namespace {

// giflib calls this for its output, with the GifOutput given to EGifOpen in UserData. It compares
// the returned count with the length it asked for, so 0 makes its own call fail.
int write_to_file(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<GifOutput*>(gif->UserData);
    return write_output(out->file, bytes, static_cast<std::size_t>(length)) ? length : 0;
}

// Keeps giflib's error code in the GifOutput, where it survives the closing of gif, and returns
// false so that callers can return its result directly.
bool failed(GifOutput& out) {
    out.gif_error = out.gif->Error;
    return false;
}

// The application extension of the one loop count everyone reads: 0, forever.
bool put_loop_forever(GifOutput& out) {
    // Written by sizeof, so the array holds eleven characters and no terminating zero: the format
    // fixes this block's length at 11.
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop_count[] = {1, 0, 0};  // sub-block 1, then the count, little-endian
    return EGifPutExtensionLeader(out.gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(out.gif, sizeof application, application) == GIF_OK &&
           EGifPutExtensionBlock(out.gif, sizeof loop_count, loop_count) == GIF_OK &&
           EGifPutExtensionTrailer(out.gif) == GIF_OK;
}

// The smallest number of bits, at least 1, that can index the palette: 2 colours take 1 bit, 4
// take 2.
int bits_for(int palette_size) {
    int bits = 1;
    while ((1 << bits) < palette_size)
        ++bits;
    return bits;
}

}  // namespace

GifOutput::~GifOutput() {
    // Reached with gif set when end_gif did not run. Closing can still write through
    // write_to_file, which works because the file member is destroyed after this body.
    if (gif != nullptr) {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
}

bool begin_gif(const char* name, std::uint16_t width, std::uint16_t height,
               const PaletteColour* palette, int palette_size, GifOutput& out) {
    if (!create_output_file(name, out.file))
        return false;
    int error = 0;
    out.gif = EGifOpen(&out, write_to_file, &error);
    if (out.gif == nullptr) {
        out.gif_error = error;
        return false;
    }
    std::vector<GifColorType> colours(static_cast<std::size_t>(palette_size));
    for (int i = 0; i < palette_size; ++i)
        colours[static_cast<std::size_t>(i)] = {palette[i].red, palette[i].green, palette[i].blue};
    ColorMapObject* map = GifMakeMapObject(palette_size, colours.data());
    if (map == nullptr) {
        out.gif_error = E_GIF_ERR_NOT_ENOUGH_MEM;
        return false;
    }
    EGifSetGifVersion(out.gif, true);  // delays and the loop need GIF89a
    const bool written = EGifPutScreenDesc(out.gif, width, height, bits_for(palette_size), 0, map) == GIF_OK &&
                         put_loop_forever(out);
    // Freed whether or not the writing worked; giflib made its own copy for the screen
    // description.
    GifFreeMapObject(map);
    return written || failed(out);
}

bool put_gif_frame(GifOutput& out, std::uint16_t delay, const GifRect& rect, GifRowFiller fill_row,
                   void* context) {
    GraphicsControlBlock control{};
    // The picture stays on screen, which lets the next frame store just the rectangle that
    // changed.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(out.gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK ||
        EGifPutImageDesc(out.gif, rect.left, rect.top, rect.width, rect.height, false, nullptr) != GIF_OK)
        return failed(out);
    // One row buffer serves the whole frame, so the filler must set all rect.width entries each
    // time or pixels of the row above remain.
    std::vector<GifPixelType> row(rect.width);
    for (std::uint16_t y = 0; y < rect.height; ++y) {
        // No giflib error is recorded here; the false result has to reach end_gif as `complete`
        // for the file to be dropped.
        if (!fill_row(context, y, row.data()))
            return false;
        if (EGifPutLine(out.gif, row.data(), rect.width) != GIF_OK)
            return failed(out);
    }
    return true;
}

bool end_gif(GifOutput& out, bool complete) {
    if (out.gif != nullptr) {
        int error = 0;
        // Writes the trailer and frees giflib's state, whatever came before.
        if (EGifCloseFile(out.gif, &error) != GIF_OK && complete) {
            // An error from closing counts if all went well until then; otherwise the earlier
            // failure remains the one reported.
            complete = false;
            out.gif_error = error;
        }
        // Keeps the destructor from closing it a second time.
        out.gif = nullptr;
    }
    // Callers may come here after a failed begin_gif, so there may be no open file to finish.
    if (out.file.stream == nullptr)
        return false;
    const char* message = out.gif_error != 0 ? GifErrorString(out.gif_error) : "";
    return finish_output_file(out.file, complete && out.gif_error == 0, message);
}
