// The frame loop, shared by framepack and framepack-video.
#include "conversion_run.h"

#include <memory>

#include "picture/pack_picture.h"
#include "platform/signals.h"

namespace {

// What one run fills frame by frame.
struct RunBuffers {
    BitmapBuffer bitmap{};         // the frame's samples, as the source left them
    PictureBlock picture_block{};  // carries the last good picture into a frame whose bitmap is bad
    SideBlock side_block{};
};

}  // namespace

ConversionResult run_conversion(FrameSource& source, SideDataSource& side, RecordWriter& writer,
                                std::optional<std::int32_t> last_frame, const ConversionHooks& hooks) {
    const auto buffers = std::make_unique<RunBuffers>();
    RunBuffers& frame = *buffers;
    // Every failure goes to the program as it comes: the run says nothing.
    const auto pass_on = [&hooks](const std::optional<Failure>& failure) {
        if (failure && hooks.failed)
            hooks.failed(*failure);
    };
    const auto answer = [&pass_on](auto result) {
        pass_on(result.failure);
        return result.value;
    };
    ConversionResult result;
    // k never steps past the last frame, so a last frame of INT32_MAX ends cleanly.
    for (std::int32_t k = 0; !last_frame || k <= *last_frame; ++k) {
        if (interrupt_received() != 0)
            break;
        const FrameArrival arrival = answer(source.frame_arrives(k));
        if (arrival != FrameArrival::arrives) {
            result.end = arrival == FrameArrival::failed ? ConversionEnd::input_failed : ConversionEnd::input_ended;
            break;
        }
        if (hooks.frame_starts)
            hooks.frame_starts(k);
        const FrameRead got = answer(source.read_frame(k, frame.bitmap, writer.start()));
        if (got == FrameRead::whole)
            pack_picture(frame.bitmap, frame.picture_block);
        pass_on(source.finish_frame());
        if (got == FrameRead::cut) {
            result.end = ConversionEnd::picture_cut;
            break;
        }
        if (got == FrameRead::interrupted || !answer(side.read(k, frame.side_block)))
            break;  // an interrupt, seen below
        if (!answer(writer.append_frame_record(frame.picture_block, frame.side_block))) {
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
