// Rendering the contact sheet one pixel row at a time: the records of one
// grid row are read when its first pixel row is due, and each pixel row is
// expanded from their levels.
#include "contact_sheet.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/signals.h"
#include "png_output.h"

namespace {


// Greys for the four levels, then a blue for the separator that none of
// them can be mistaken for.
const PaletteColour SHEET_PALETTE[] = {level_grey(0), level_grey(1), level_grey(2), level_grey(3), {40, 90, 200}};
static_assert(sizeof SHEET_PALETTE / sizeof SHEET_PALETTE[0] == SEPARATOR_INDEX + 1u,
              "one palette entry per level, then the separator");

// The context that fill_sheet_row gets back through its void pointer. It lives on the stack of
// render_contact_sheet, which is long enough because write_palette_png asks for the rows during
// that one call.
struct SheetState {
    FrameRecords* frames;
    const SheetLayout* layout;
    std::vector<FrameRecord> grid_row_records;  // the frames of the current grid row
    // Starts as all ones, a number no grid row reaches within MAX_SHEET_SIDE, so the first pixel
    // row loads grid row 0.
    std::uint32_t loaded_grid_row;
};

bool load_grid_row(SheetState& state, std::uint32_t grid_row) {
    const SheetLayout& layout = *state.layout;
    // Index into the selection, not into the file. A last grid row that is not full leaves records
    // of the row above in its unused entries; fill_sheet_row stops at the same bound and so does
    // not draw them.
    std::uint32_t first = grid_row * layout.columns;
    for (std::uint32_t c = 0; c < layout.columns && first + c < layout.frames; ++c)
        if (!state.frames->read_frame_record(layout.records.record(first + c), state.grid_row_records[c]))
            return false;
    // Set after the last cell is read, so a failed load is not taken for a loaded row.
    state.loaded_grid_row = grid_row;
    return true;
}

bool fill_sheet_row(void* context, std::uint32_t y, std::uint8_t* row) {
    SheetState& state = *static_cast<SheetState*>(context);
    const SheetLayout& layout = *state.layout;
    const std::uint32_t cell_width = SCREEN_WIDTH * layout.scale;
    const std::uint32_t cell_height = SCREEN_ROWS * layout.scale;
    // At scale 2 a cell of 39 rows is 78 pixels high and the pitch is 80, so y = 165 falls in grid
    // row 2 at y_in_cell 5, which is packed row 2.
    const std::uint32_t pitch_y = cell_height + SEPARATOR_WIDTH;
    const std::uint32_t grid_row = y / pitch_y;
    const std::uint32_t y_in_cell = y % pitch_y;
    // Painting the whole row first gives the gaps between cells, and the empty places after the
    // last frame, the separator's colour.
    std::fill(row, row + layout.width, SEPARATOR_INDEX);
    if (y_in_cell >= cell_height)
        return true;
    // An interrupt abandons the sheet between two grid rows; main reports it.
    if (grid_row != state.loaded_grid_row && (interrupt_received() != 0 || !load_grid_row(state, grid_row)))
        return false;
    const std::size_t packed_row = y_in_cell / layout.scale;
    for (std::uint32_t c = 0; c < layout.columns && grid_row * layout.columns + c < layout.frames; ++c) {
        const FrameRecord& record = state.grid_row_records[c];
        std::uint8_t* out = row + c * (cell_width + SEPARATOR_WIDTH);
        for (std::size_t x = 0; x < SCREEN_WIDTH; ++x, out += layout.scale)
            std::fill(out, out + layout.scale,
                      static_cast<std::uint8_t>(level_at(record, packed_row, x)));
    }
    return true;
}

}  // namespace

bool plan_contact_sheet(const RecordSelection& records, std::uint32_t columns, std::uint32_t scale,
                        const char* png_name, SheetLayout& layout) {
    const std::uint64_t frames = records.count;
    // Both counts must be above zero, or the next line divides by zero. With 10 frames and 4
    // columns there are (10 + 3) / 4 = 3 grid rows; with 3 frames and 8 columns the sheet narrows
    // to 3 columns.
    std::uint64_t used_columns = columns < frames ? columns : frames;
    std::uint64_t grid_rows = (frames + used_columns - 1) / used_columns;
    // Each cell counts one separator and the one after the last cell is taken off again: 4 columns
    // of 304 samples at scale 1 make 4 * 306 - 2 = 1222 pixels.
    std::uint64_t width = used_columns * (SCREEN_WIDTH * scale + SEPARATOR_WIDTH) - SEPARATOR_WIDTH;
    std::uint64_t height = grid_rows * (SCREEN_ROWS * scale + SEPARATOR_WIDTH) - SEPARATOR_WIDTH;
    // Checked in 64 bits, before the sizes are narrowed to the 32-bit fields of the layout.
    if (width > MAX_SHEET_SIDE || height > MAX_SHEET_SIDE) {
        std::string what = "a sheet of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels is too large (at most " + std::to_string(MAX_SHEET_SIDE) +
                           " a side); choose fewer frames, more columns or a smaller scale";
        report_failure(png_name, what.c_str());
        return false;
    }
    layout.records = records;
    layout.frames = static_cast<std::uint32_t>(frames);
    layout.columns = static_cast<std::uint32_t>(used_columns);
    layout.scale = scale;
    layout.width = static_cast<std::uint32_t>(width);
    layout.height = static_cast<std::uint32_t>(height);
    return true;
}

bool render_contact_sheet(FrameRecords& frames, const SheetLayout& layout, const char* png_name) {
    SheetState state{&frames, &layout, std::vector<FrameRecord>(layout.columns), ~std::uint32_t{0}};
    return write_palette_png(png_name, layout.width, layout.height, SHEET_PALETTE,
                             static_cast<int>(SEPARATOR_INDEX) + 1, fill_sheet_row, &state);
}
