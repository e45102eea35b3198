// The frame file writer: the side-data file and the frame file, both open
// for the whole run; one frame record appended per frame.
#pragma once

#include <cstdint>

#include "frame_format.h"

// What the run reads besides the side data, so that the frame file can be
// checked against every input before it is cut to length zero.
struct FrameInputs {
    const char* bitmap_prefix;  // nullptr: the frames come from standard input
    std::int32_t last_frame;
};

// Opens the side-data file, then the frame file, which is locked and only
// then truncated.  Returns false, with nothing written, when the frame file
// cannot be created, is also an input or standard output, or is in use by
// another conversion.  A side-data file that cannot be opened only means
// zero side data.  Failures are reported.
bool open_side_and_frame_files(const char* frame_file_name, const char* side_file_name,
                               const FrameInputs& inputs);

// Writes the picture block and the side block as the next record.  Returns
// false once the frame file cannot take them; the run should stop then.
bool append_frame_record(const PictureBlock& picture, const SideBlock& side);

// Closes the frame file, then the side-data file.
void close_frame_and_side_files();

// Says that the run was interrupted and what the frame file holds; call
// after close_frame_and_side_files, which writes out the whole records.
void report_interrupted_run(std::int32_t last_frame);
