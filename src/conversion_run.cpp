// The frame loop and the interrupted run's end, shared by framepack and
// framepack-video.
#include "conversion_run.h"

#include <cstdio>

#include "frame_file.h"
#include "picture/frame_source.h"
#include "picture/pack_picture.h"
#include "platform/signals.h"
#include "side_data.h"

namespace {

BitmapBuffer bitmap;         // the frame's samples, as the source left them
PictureBlock picture_block;  // carries the last good picture into a frame whose bitmap is bad
SideBlock side_block;

}  // namespace

ConversionResult run_conversion(std::optional<std::int32_t> last_frame, const ConversionHooks& hooks) {
    ConversionResult result;
    // k never steps past the last frame, so a last frame of INT32_MAX ends cleanly.
    for (std::int32_t k = 0; !last_frame || k <= *last_frame; ++k) {
        if (interrupt_received() != 0)
            break;
        if (!frame_arrives(k)) {
            result.end = ConversionEnd::input_ended;
            break;
        }
        if (hooks.frame_starts)
            hooks.frame_starts(k);
        const FrameRead got = read_frame(k, bitmap);
        if (got == FrameRead::whole)
            pack_picture(bitmap, picture_block);
        finish_frame();
        if (got == FrameRead::cut) {
            result.end = ConversionEnd::picture_cut;
            break;
        }
        if (got == FrameRead::interrupted || !read_side_data(k, side_block))
            break;  // an interrupt, seen below
        if (!append_frame_record(picture_block, side_block)) {
            result.end = ConversionEnd::stopped;
            break;
        }
        ++result.records;
        if (hooks.record_made)
            hooks.record_made(result.records);
        if (k == last_frame)
            break;
    }
    if (interrupt_received() != 0)
        result.end = ConversionEnd::interrupted;
    return result;
}

void end_interrupted_run(std::optional<std::int32_t> last_frame) {
    report_interrupted_run(last_frame);
    std::fflush(stdout);
    end_by_signal(interrupt_received());
}
