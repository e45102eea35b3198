// framepack-video: from a video file to a frame file in one command.  ffmpeg
// decodes the video in two child processes, one for the picture (binary PGM
// frames through a pipe, shaped to the screen here) and one for the sound
// (16-bit samples through another, dithered to the frames' 8 bits here);
// framepack's own frame loop, packer and frame file writer do the rest,
// with every guarantee they keep for framepack.  main is the outline: the
// options read, the files opened (run_files.h), the decoders started
// (decoders.h), their frames converted (video_conversion.h), the ends of
// both judged, and the files closed.
#include "conversion_run.h"
#include "decoders.h"
#include "frame_file.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "run_files.h"
#include "video_conversion.h"
#include "video_options.h"
#include "video_plan.h"

int main(int argc, char** argv) {
    init_console("framepack-video");
    const VideoOptions options = read_video_options(argc, argv);
    if (const auto status = answer_command_line(options.outcome, options.problem,
                                                {video_usage_text(), video_help_text(), VIDEO_VERSION_TEXT}))
        return *status;
    set_quiet(options.quiet);
    if (!options.note.empty())
        report_note(options.note_name.c_str(), options.note.c_str());
    catch_interrupts();
    RunFiles files;
    VideoPlan plan;
    switch (open_run_files(options, plan, files)) {
    case Opened::ready: break;
    case Opened::failed: return EXIT_FAILED;
    case Opened::interrupted:
        reported(files.writer.close(FrameFileEnd::discard));
        reported(files.side.close());
        report_failure(files.writer.interrupted_run(options.last_frame));
        end_by_interrupt();
    }

    Decoders decoders;
    start_decoders(options, plan, decoders, files.side);
    ConversionResult loop;
    if (decoders.started)
        loop = convert_frames(options, plan, decoders, files.side, files.writer);
    const RunEnd run = end_decoders(options, plan, decoders, loop, files.side.failed());

    const bool written = reported(files.writer.close(run == RunEnd::failed ? FrameFileEnd::discard : FrameFileEnd::keep));
    const bool side_closed = reported(files.side.close());
    files.piped.copy.discard();  // before a signal ends the run, where no destructor runs
    switch (run) {
    case RunEnd::interrupted:
        report_failure(files.writer.interrupted_run(options.last_frame));
        end_by_interrupt();
    case RunEnd::failed:
    case RunEnd::too_short: return EXIT_FAILED;
    case RunEnd::complete: break;
    }
    if (!written || !side_closed)
        return EXIT_FAILED;
    if (decoders.started)
        end_status_line(options, loop);
    return EXIT_COMPLETE;
}
