// frameview: shows what a frame file holds, as a PNG contact sheet of its
// frames, as an animated GIF, or as a summary per frame on standard output.
// main is the outline; reading records, laying out the sheet, animating and
// writing the pictures live beside it.
#include <cstdio>
#include <string>

#include "animation.h"
#include "console.h"
#include "contact_sheet.h"
#include "frame_info.h"
#include "frame_records.h"
#include "platform.h"
#include "view_options.h"

namespace {

struct FrameRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};

// The frames asked for, or by default all of them (--info, --animate) or
// the first DEFAULT_FRAME_LIMIT (a sheet).  False, reported, when there is
// nothing to show.
bool choose_frames(const ViewOptions& options, const FrameFileShape& shape, FrameRange& range) {
    const bool info = options.request == ViewRequest::info;
    if (options.frames_given) {
        range = {options.first_frame, options.last_frame};
        if (range.last < shape.records)
            return true;
        std::string what = "frames " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                           " are outside the file, which holds " + std::to_string(shape.records) +
                           " frames";
        report_failure(options.frame_file, what.c_str());
        return false;
    }
    if (shape.records == 0) {
        if (!info)
            report_failure(options.frame_file, "holds no whole frame record to render");
        return info;
    }
    range = {0, shape.records - 1};
    if (options.request == ViewRequest::render && shape.records > DEFAULT_FRAME_LIMIT) {
        range.last = DEFAULT_FRAME_LIMIT - 1;
        std::string what = "showing frames 0-" + std::to_string(range.last) + " of " +
                           std::to_string(shape.records) + "; choose others with --frames";
        report_note(options.frame_file, what.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    init_console("frameview");
    ViewOptions options = parse_view_options(argc, argv);
    switch (options.request) {
    case ViewRequest::help:
        std::fputs(VIEW_USAGE_TEXT, stdout);
        std::fputs(VIEW_HELP_TEXT, stdout);
        return 0;
    case ViewRequest::version: std::fputs(VIEW_VERSION_TEXT, stdout); return 0;
    case ViewRequest::usage_error:
        std::fprintf(stderr, "frameview: %s\n", options.problem.c_str());
        std::fputs(VIEW_USAGE_TEXT, stderr);
        return 2;
    case ViewRequest::render:
    case ViewRequest::animate:
    case ViewRequest::info: break;
    }

    FrameFileShape shape;
    if (!open_frame_file(options.frame_file, shape))
        return 1;
    FrameRange range;
    SheetLayout layout;
    if (options.request == ViewRequest::info) {
        if (choose_frames(options, shape, range))
            print_frame_info(options.frame_file, shape, range.first, range.last);
    } else if (same_file(identify_file(options.png_file), frame_file_identity())) {
        report_failure(options.png_file, "is the frame file; choose another name for the picture");
    } else if (choose_frames(options, shape, range)) {
        const std::uint64_t frames = range.last - range.first + 1;
        if (options.request == ViewRequest::animate)
            render_animation({range.first, frames, options.scale, options.fps}, options.png_file);
        else if (plan_contact_sheet(range.first, frames, options.columns, options.scale,
                                    options.png_file, layout))
            render_contact_sheet(layout, options.png_file);
    }
    report_leftover_bytes(shape);
    close_frame_file();
    if (std::fflush(stdout) != 0)
        report_failure("standard output", "cannot write");
    return failure_seen() ? 1 : 0;
}
