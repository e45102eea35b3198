// frameview: shows what a frame file holds, as a PNG contact sheet of its
// frames, as an animated GIF, as a video with its sound, as frames and side
// data on standard output that framepack takes back, or as a summary.  main
// is the outline; reading records, laying out the sheet, animating, the
// video, the export and writing the pictures live beside it.
#include <cstdio>
#include <string>

#include "animation.h"
#include "platform/console.h"
#include "contact_sheet.h"
#include "frame_export.h"
#include "frame_info.h"
#include "frame_records.h"
#include "platform/file_identity.h"
#include "platform/standard_streams.h"
#include "platform/signals.h"
#include "video_preview.h"
#include "view_options.h"

namespace {

// The records asked for, or by default all of them (--info, --animate,
// --video, --export) or the first DEFAULT_FRAME_LIMIT shown (a sheet), one
// in options.every.  False, reported, when there is nothing to show.
bool choose_records(const ViewOptions& options, const FrameFileShape& shape, RecordSelection& records) {
    const bool to_stdout = options.request == ViewRequest::info || options.request == ViewRequest::export_frames ||
                           options.request == ViewRequest::export_side;
    std::uint64_t first = 0, last = 0;
    if (options.frames_given) {
        first = options.first_frame;
        last = options.last_frame;
        if (last >= shape.records) {
            std::string what = "frames " + std::to_string(first) + "-" + std::to_string(last) +
                               " are outside the file, which holds " + std::to_string(shape.records) + " frames";
            report_failure(options.frame_file, what.c_str());
            return false;
        }
    } else if (shape.records == 0) {
        records.count = 0;
        if (!to_stdout)
            report_failure(options.frame_file, "holds no whole frame record to render");
        return to_stdout;
    } else {
        last = shape.records - 1;
    }
    records = {first, options.every, (last - first) / options.every + 1};
    if (options.request == ViewRequest::render && !options.frames_given && records.count > DEFAULT_FRAME_LIMIT) {
        records.count = DEFAULT_FRAME_LIMIT;
        std::string what = "showing " + std::string(options.every == 1 ? "frames 0-" + std::to_string(records.record(records.count - 1))
                                                                       : std::to_string(records.count) + " frames up to " +
                                                                             std::to_string(records.record(records.count - 1))) +
                           " of " + std::to_string(shape.records) + "; choose others with --frames";
        report_note(options.frame_file, what.c_str());
    }
    return true;
}

// Renders the picture or the video the options ask for; whether it was written whole.
bool render_picture(const ViewOptions& options, FrameRecords& frames, const RecordSelection& records) {
    const FrameFileShape& shape = frames.shape();
    switch (options.request) {
    case ViewRequest::animate: return render_animation(frames, {records, options.scale, options.fps}, options.picture_file);
    case ViewRequest::video: {
        VideoPlan plan{records, 0, options.scale, options.fps, options.sound, options.container};
        // A last record cut inside its side data still has its picture.
        if (!options.frames_given && options.every == 1 && shape.leftover_bytes >= PICTURE_BLOCK_SIZE)
            plan.cut_record_bytes = shape.leftover_bytes;
        return render_video(frames, plan, options.picture_file);
    }
    default: break;
    }
    SheetLayout layout;
    return plan_contact_sheet(records, options.columns, options.scale, options.picture_file, layout) &&
           render_contact_sheet(frames, layout, options.picture_file);
}

// Writes what goes to standard output: the listing, the summary or the export.
void write_to_standard_output(const ViewOptions& options, FrameRecords& frames, const RecordSelection& records) {
    switch (options.request) {
    case ViewRequest::info:
        if (options.summary)
            print_frame_summary(frames, records, options.fps);
        else
            print_frame_info(frames, records);
        break;
    case ViewRequest::export_frames: export_frames(frames, records, options.export_format); break;
    case ViewRequest::export_side: export_side_data(frames, records); break;
    default: break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    init_console("frameview");
    ViewOptions options = parse_view_options(argc, argv);
    if (const auto status = answer_command_line(options.outcome, options.problem,
                                                {view_usage_text(), view_help_text(), VIEW_VERSION_TEXT}))
        return *status;

    catch_interrupts();
    FrameRecords frames;
    if (!frames.open(options.frame_file))
        return EXIT_FAILED;
    const FrameFileShape& shape = frames.shape();
    RecordSelection records;
    const bool to_stdout = options.picture_file == nullptr;
    bool picture_whole = false;
    if (to_stdout && standard_stream_was_closed(1)) {
        report_failure("standard output", "cannot write: it is closed");
    } else if (to_stdout && same_file(identify_descriptor(1), frames.identity())) {
        report_failure("standard output", options.request == ViewRequest::info
                                              ? "is the frame file; send the listing elsewhere"
                                              : "is the frame file; send the export elsewhere");
    } else if (to_stdout) {
        if (choose_records(options, shape, records))
            write_to_standard_output(options, frames, records);
    } else if (names_file(options.picture_file, frames.identity())) {
        report_failure(options.picture_file, "is the frame file; choose another name for the picture");
    } else if (choose_records(options, shape, records)) {
        picture_whole = render_picture(options, frames, records);
    }
    frames.report_leftover_bytes();
    frames.close();
    if (interrupt_received() != 0) {
        if (!to_stdout && !picture_whole)
            report_failure(options.picture_file, "interrupted: the picture was not written");
        end_by_signal(interrupt_received());
    }
    finish_listing();
    return failure_seen() ? EXIT_FAILED : EXIT_COMPLETE;
}
