// framepack: converts a numbered series of greyscale bitmaps, or a stream
// of frames on standard input, and a side-data file into one frame file of
// fixed-size records.  main is the outline of a run; the work is in the
// frame sources, the packer, the side data and the frame file writer.
#include <cstdint>
#include <cstdio>

#include "command_line.h"
#include "console.h"
#include "frame_file.h"
#include "picture/frame_source.h"
#include "picture/pack_picture.h"
#include "platform.h"
#include "side_data.h"

namespace {

BitmapBuffer bitmap;         // the frame's samples, as the source left them
PictureBlock picture_block;  // carries the last good picture into a frame whose bitmap is bad
SideBlock side_block;

// The one seam through which the writer learns the run's inputs.
std::optional<std::string> refusal_by_inputs(const FileIdentity& frame, const char* frame_name) {
    if (auto refusal = frame_source_refusal(frame, frame_name))
        return refusal;
    return side_data_refusal(frame);
}

}  // namespace

int main(int argc, char** argv) {
    init_console("framepack");
    const CommandLine line = read_command_line(argc, argv);
    switch (line.request) {
    case Request::help: std::fputs(HELP_TEXT, stdout); return 0;
    case Request::version: std::fputs(VERSION_TEXT, stdout); return 0;
    case Request::usage_error: report_usage(line.problem, USAGE_TEXT); return 2;
    case Request::convert: use_bitmap_frames(line.bitmap_prefix, *line.last_frame); break;
    case Request::convert_stream: use_stream_frames(line.stream_format, line.last_frame); break;
    }

    catch_interrupts();
    open_side_data(line.side_file);
    if (interrupt_received() == 0 && open_frame_file(line.frame_file, refusal_by_inputs)) {
        // k never steps past the last frame, so a last frame of INT32_MAX ends cleanly.
        for (std::int32_t k = 0; (!line.last_frame || k <= *line.last_frame) && interrupt_received() == 0 &&
                                 frame_arrives(k);
             ++k) {
            print_progress(k);
            const FrameRead got = read_frame(k, bitmap);
            if (got == FrameRead::whole)
                pack_picture(bitmap, picture_block);
            finish_frame();
            if (got == FrameRead::cut || got == FrameRead::interrupted || !read_side_data(k, side_block) ||
                !append_frame_record(picture_block, side_block) || k == line.last_frame)
                break;
        }
    }
    close_frame_file();
    close_side_data();
    if (interrupt_received() != 0) {
        report_interrupted_run(line.last_frame);
        std::fflush(stdout);
        end_by_signal(interrupt_received());
    }
    return failure_seen() ? 1 : 0;
}
