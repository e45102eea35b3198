// Fuzzes frameview's reading of frame files: arbitrary bytes are written to
// a file, measured, summarized, rendered and animated.  Nothing may fault,
// and the measured shape must account for every byte; a file is refused
// (as a video or a picture) only when it is no whole number of records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "animation.h"
#include "platform/console.h"
#include "contact_sheet.h"
#include "frame_export.h"
#include "frame_info.h"
#include "frame_records.h"

namespace {

// The process id keeps fuzzers running side by side from writing over each other's files.
std::string temp_name(const char* suffix) {
    return "/tmp/framepack-fuzz-" + std::to_string(getpid()) + suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string frame_name = temp_name(".frames");
    static const std::string png_name = temp_name(".png");
    static const std::string gif_name = temp_name(".gif");
    static const bool console_ready = (init_console("frameview"), true);
    (void)console_ready;

    std::FILE* out = std::fopen(frame_name.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();

    FrameRecords frames;
    if (!frames.open(frame_name.c_str())) {
        // Refused only as a video or a picture, which no whole number of
        // records is taken for.
        if (size % RECORD_SIZE == 0)
            std::abort();
        return 0;
    }
    const FrameFileShape& shape = frames.shape();
    if (shape.records * RECORD_SIZE + shape.leftover_bytes != size)
        std::abort();
    if (shape.records > 0) {
        const RecordSelection all{0, 1, shape.records};
        print_frame_info(frames, all);
        print_frame_summary(frames, {0, 2, (shape.records + 1) / 2}, 25);
        export_frames(frames, all, size > 2 && data[2] % 2 ? StreamFormat::raw : StreamFormat::pgm);
        export_side_data(frames, all);
        SheetLayout layout;
        const RecordSelection first_four{0, 1, shape.records < 4 ? shape.records : 4};
        std::uint32_t columns = 1 + (size > 0 ? data[0] % 3 : 0);
        if (plan_contact_sheet(first_four, columns, 1, png_name.c_str(), layout))
            render_contact_sheet(frames, layout, png_name.c_str());
        // Every record, so that changed rectangles of any shape are made.
        AnimationPlan plan;
        plan.records = all;
        plan.fps = 1 + (size > 1 ? data[1] % 100u : 0u);
        render_animation(frames, plan, gif_name.c_str());
    }
    frames.report_leftover_bytes();
    frames.close();
    std::remove(png_name.c_str());
    std::remove(gif_name.c_str());
    return 0;
}
