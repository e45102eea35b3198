// Opening the files of a run.
#include "run_files.h"

#include "platform/console.h"
#include "platform/signals.h"

// Fills `files` step by step, ending early when the video, the frame file or the piped copy fails,
// and tells an interrupt from a failure in the last two.
Opened open_run_files(const VideoOptions& options, VideoPlan& plan, RunFiles& files) {
    if (!look_at_video(options, plan, files.video, files.piped))
        return Opened::failed;
    // The result is not used, so a side file that fails to open does not end the run here.
    if (options.sound == SoundFrom::file)
        reported(files.side.open_file(options.side_file));
    FrameFileWay way;
    way.through_temporary = true;
    way.force = options.force;
    // The writer is handed the video and side data, so both come before it.
    if (!reported(files.writer.open(options.frame_file, {&files.video, &files.side}, way))) {
        reported(files.side.close());
        return interrupt_received() != 0 ? Opened::interrupted : Opened::failed;
    }
    if (!files.piped.wanted())
        return Opened::ready;
    switch (copy_piped_video(options, plan, files.piped)) {
    case CopyEnd::made: return Opened::ready;
    case CopyEnd::interrupted: return Opened::interrupted;
    case CopyEnd::failed: break;
    }
    // Only a failed copy gets here; its other ends returned above.
    reported(files.writer.close(FrameFileEnd::discard));
    reported(files.side.close());
    return Opened::failed;
}
