// framepack: converts a numbered series of greyscale bitmaps, or a stream
// of frames on standard input, and a side-data file into one frame file of
// fixed-size records.  main is the outline of a run: the frame source, the
// side data and the writer are made in that order and handed to the run.
#include <cstdio>
#include <memory>

#include "command_line.h"
#include "conversion_run.h"
#include "frame_file.h"
#include "picture/frame_stream_reader.h"
#include "picture/bitmap_series.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "side_data.h"

namespace {

std::unique_ptr<FrameSource> make_frame_source(const CommandLine& line) {
    switch (line.request) {
    case Request::convert: return std::make_unique<BitmapSeries>(line.bitmap_prefix, *line.last_frame);
    case Request::convert_stream: break;
    }
    return std::make_unique<StreamFrameSource>(line.stream_format, line.last_frame);
}

}  // namespace

int main(int argc, char** argv) {
    init_console("framepack");
    const CommandLine line = read_command_line(argc, argv);
    if (const auto status = answer_command_line(line.outcome, line.problem, {USAGE_TEXT, help_text(), VERSION_TEXT}))
        return *status;
    const std::unique_ptr<FrameSource> source = make_frame_source(line);

    catch_interrupts();
    SideData side;
    reported(side.open_file(line.side_file));
    FrameFileWriter writer;
    if (interrupt_received() == 0 && reported(writer.open(line.frame_file, {source.get(), &side})))
        run_conversion(*source, side, writer, line.last_frame, {print_progress, nullptr, report_each_failure});
    reported(writer.close());
    reported(side.close());
    if (interrupt_received() != 0) {
        report_failure(writer.interrupted_run(line.last_frame));
        end_by_interrupt();
    }
    return failure_seen() ? EXIT_FAILED : EXIT_COMPLETE;
}
