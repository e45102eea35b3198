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

// Renders the picture the options ask for; whether it was written whole.
bool render_picture(const ViewOptions& options, const FrameRange& range) {
    const std::uint64_t frames = range.last - range.first + 1;
    if (options.request == ViewRequest::animate)
        return render_animation({range.first, frames, options.scale, options.fps}, options.picture_file);
    SheetLayout layout;
    return plan_contact_sheet(range.first, frames, options.columns, options.scale, options.picture_file,
                              layout) &&
           render_contact_sheet(layout, options.picture_file);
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
    case ViewRequest::usage_error: report_usage(options.problem, VIEW_USAGE_TEXT); return 2;
    case ViewRequest::render:
    case ViewRequest::animate:
    case ViewRequest::info: break;
    }

    catch_interrupts();
    FrameFileShape shape;
    if (!open_frame_records(options.frame_file, shape))
        return 1;
    FrameRange range;
    bool picture_whole = false;
    if (options.request == ViewRequest::info) {
        if (choose_frames(options, shape, range))
            print_frame_info(options.frame_file, shape, range.first, range.last);
    } else if (names_file(options.picture_file, frame_records_identity())) {
        report_failure(options.picture_file, "is the frame file; choose another name for the picture");
    } else if (choose_frames(options, shape, range)) {
        picture_whole = render_picture(options, range);
    }
    report_leftover_bytes(shape);
    close_frame_records();
    if (interrupt_received() != 0) {
        if (options.request != ViewRequest::info && !picture_whole)
            report_failure(options.picture_file, "interrupted: the picture was not written");
        end_by_signal(interrupt_received());
    }
    finish_listing();
    return failure_seen() ? 1 : 0;
}
