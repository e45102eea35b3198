// framepack: converts a numbered series of greyscale bitmaps, or a stream
// of frames on standard input, and a side-data file into one frame file of
// fixed-size records.  main is the outline of a run; the work is in the
// frame sources, the packer, the side data and the frame file writer.
#include <cstdio>

#include "command_line.h"
#include "platform/console.h"
#include "conversion_run.h"
#include "frame_file.h"
#include "picture/frame_source.h"
#include "platform/file_identity.h"
#include "platform/signals.h"
#include "side_data.h"

namespace {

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
    if (const auto status = answer_command_line(line.outcome, line.problem, {USAGE_TEXT, help_text(), VERSION_TEXT}))
        return *status;
    switch (line.request) {
    case Request::convert: use_bitmap_frames(line.bitmap_prefix, *line.last_frame); break;
    case Request::convert_stream: use_stream_frames(line.stream_format, line.last_frame); break;
    }

    catch_interrupts();
    open_side_data(line.side_file);
    if (interrupt_received() == 0 && open_frame_file(line.frame_file, refusal_by_inputs))
        run_conversion(line.last_frame, {print_progress, nullptr});
    close_frame_file();
    close_side_data();
    if (interrupt_received() != 0)
        end_interrupted_run(line.last_frame);
    return failure_seen() ? 1 : 0;
}
