// frameview --export and --export-side: the records back as what framepack
// takes, on standard output.  The pictures become 304x40 frames whose
// levels are the greys 0, 85, 170 and 255, which every threshold set maps
// back to the same level, and whose unused last row is black; the side data
// is each record's slice, so the two give framepack the same frame file.
#pragma once

#include "frame_records.h"
#include "view_options.h"

// Both stop, reported, when a record cannot be read; standard output's
// failures are the console's (finish_listing).
void export_frames(FrameRecords& frames, const RecordSelection& records, StreamFormat format);
void export_side_data(FrameRecords& frames, const RecordSelection& records);
