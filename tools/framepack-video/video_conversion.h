// The conversion of a video: the decoders' frames, shaped and dithered,
// through framepack's own frame loop into the frame file, with the status
// line while it runs and its summary at the end.
#pragma once

#include "conversion_run.h"
#include "decoders.h"
#include "frame_file.h"
#include "side_data.h"
#include "video_options.h"
#include "video_plan.h"

// The frames, one record each, until the picture ends, LAST is reached,
// a record cannot be made or the run is interrupted: framepack's run, with
// the dither before the packing and the status line after each record.
ConversionResult convert_frames(const VideoOptions& options, const VideoPlan& plan, Decoders& decoders,
                                SideData& side_file, FrameFileWriter& writer);

// "out.frames: 15000 frames, 10:00 at 25 fps, 53.8 MB" under the status line.
void end_status_line(const VideoOptions& options, const ConversionResult& loop);
