// The frame file writer: the side-data file and the frame file, both open
// for the whole run; one frame record appended per frame.
#pragma once

#include <cstdint>

#include "frame_format.h"

// Where the frames come from, so that the frame file can be checked against
// every file the run reads before it is cut to length zero.
struct FrameSources {
    const char* bitmap_prefix;
    std::int32_t last_frame;
};

// Opens the side-data file, then the frame file, which is locked and only
// then truncated.  Returns false, with nothing written, when the frame file
// cannot be created, is also an input or standard output, or is in use by
// another conversion.  A side-data file that cannot be opened only means
// zero side data.  Failures are reported.
bool open_side_and_frame_files(const char* frame_file_name, const char* side_file_name,
                               const FrameSources& sources);

// Takes the next SIDE_DATA_SIZE bytes of side data into the side block and
// writes the picture block and the side block.  Returns false once the frame
// file cannot take them; the run should stop then.
bool append_frame_record(const PictureBlock& picture);

// Closes the frame file, then the side-data file.
void close_frame_and_side_files();

// Says that the run was interrupted and what the frame file holds; call
// after close_frame_and_side_files, which writes out the whole records.
void report_interrupted_run(std::int32_t last_frame);
