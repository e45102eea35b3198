// frameview --info: the shape of a frame file and one line per frame, in a
// plain "keyword value ..." form that scripts can pick apart with awk.
#pragma once

#include <cstdint>

#include "frame_records.h"

// Prints the shape of the file and a line for each record chosen.
// Records whose unused tails are not zero are reported.
void print_frame_info(FrameRecords& frames, const RecordSelection& records);

// Prints one line for the whole file: its records, their duration at
// `fps`, its size, whether every tail of the records chosen is zero and
// how many of them have silent side data.
void print_frame_summary(FrameRecords& frames, const RecordSelection& records, double fps);
