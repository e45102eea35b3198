// Rendering the animation frame by frame: the levels of the frame shown
// last are kept, so each new frame can be cut down to the rectangle that
// differs from it.  Two frames of levels and one pixel row are all the
// memory it takes, whatever the number of frames.
#include "animation.h"

#include <algorithm>
#include <array>

#include "gif_output.h"
#include "platform/signals.h"

namespace {

using Levels = std::array<std::uint8_t, SCREEN_WIDTH * SCREEN_ROWS>;

// Level L is palette entry L, grey DISPLAY_GREY_STEP * L, as on the contact sheet.
const PaletteColour ANIMATION_PALETTE[LEVEL_COUNT] = {level_grey(0), level_grey(1), level_grey(2), level_grey(3)};

void unpack_levels(const FrameRecord& record, Levels& levels) {
    for (std::size_t y = 0; y < SCREEN_ROWS; ++y)
        for (std::size_t x = 0; x < SCREEN_WIDTH; ++x)
            levels[y * SCREEN_WIDTH + x] = static_cast<std::uint8_t>(level_at(record, y, x));
}

struct SampleRect {
    std::size_t left, top, right, bottom;  // right and bottom exclusive
};

// The samples that differ from the frame shown before, or an empty
// rectangle when none does.
SampleRect changed_rect(const Levels& shown, const Levels& next) {
    SampleRect rect{SCREEN_WIDTH, SCREEN_ROWS, 0, 0};
    for (std::size_t y = 0; y < SCREEN_ROWS; ++y) {
        const std::uint8_t* a = &shown[y * SCREEN_WIDTH];
        const std::uint8_t* b = &next[y * SCREEN_WIDTH];
        auto first = std::mismatch(a, a + SCREEN_WIDTH, b);
        if (first.first == a + SCREEN_WIDTH)
            continue;
        std::size_t last = SCREEN_WIDTH;
        while (a[last - 1] == b[last - 1])
            --last;
        rect.left = std::min(rect.left, static_cast<std::size_t>(first.first - a));
        rect.right = std::max(rect.right, last);
        rect.top = std::min(rect.top, y);
        rect.bottom = y + 1;
    }
    return rect;
}

struct FrameRows {
    const Levels* levels;
    SampleRect rect;
    std::uint32_t scale;
};

bool fill_frame_row(void* context, std::uint16_t y, std::uint8_t* row) {
    const FrameRows& frame = *static_cast<const FrameRows*>(context);
    const std::uint8_t* samples = &(*frame.levels)[(frame.rect.top + y / frame.scale) * SCREEN_WIDTH];
    for (std::size_t x = frame.rect.left; x < frame.rect.right; ++x, row += frame.scale)
        std::fill(row, row + frame.scale, samples[x]);
    return true;
}

}  // namespace

bool render_animation(FrameRecords& frames, const AnimationPlan& plan, const char* gif_name) {
    const auto screen_width = static_cast<std::uint16_t>(SCREEN_WIDTH * plan.scale);
    const auto screen_height = static_cast<std::uint16_t>(SCREEN_ROWS * plan.scale);
    GifOutput out;
    bool complete = begin_gif(gif_name, screen_width, screen_height, ANIMATION_PALETTE,
                              static_cast<int>(LEVEL_COUNT), out);
    FrameRecord record;
    Levels shown{}, next{};
    // An interrupt abandons the GIF between two frames; main reports it.
    for (std::uint64_t i = 0; complete && i < plan.records.count; ++i) {
        if (interrupt_received() != 0) {
            complete = false;
            break;
        }
        if (!frames.read_frame_record(plan.records.record(i), record)) {
            complete = false;
            break;
        }
        unpack_levels(record, next);
        const SampleRect rect = i == 0 ? SampleRect{0, 0, SCREEN_WIDTH, SCREEN_ROWS} : changed_rect(shown, next);
        // A frame that changes nothing still needs a delay of its own: it
        // stores one pixel, unscaled, as it already stands.
        const bool unchanged = rect.right == 0;
        FrameRows rows{&next, unchanged ? SampleRect{0, 0, 1, 1} : rect, unchanged ? 1 : plan.scale};
        const GifRect area{static_cast<std::uint16_t>(rows.rect.left * rows.scale),
                           static_cast<std::uint16_t>(rows.rect.top * rows.scale),
                           static_cast<std::uint16_t>((rows.rect.right - rows.rect.left) * rows.scale),
                           static_cast<std::uint16_t>((rows.rect.bottom - rows.rect.top) * rows.scale)};
        const auto delay = static_cast<std::uint16_t>(
            std::min(MAX_GIF_DELAY, frame_end_time(i, plan.fps) - (i == 0 ? 0 : frame_end_time(i - 1, plan.fps))));
        complete = put_gif_frame(out, delay, area, fill_frame_row, &rows);
        shown.swap(next);
    }
    return end_gif(out, complete);
}
