// The frame file writer: the side-data file and the frame file, both open
// for the whole run; one frame record appended per frame.
#pragma once

#include "frame_format.h"

// Opens the side-data file, then the frame file (creating or truncating it).
// Returns false when the frame file cannot be created: there is then nothing
// to convert into.  A side-data file that cannot be opened only means zero
// side data.  Failures are reported.
bool open_side_and_frame_files(const char* frame_file_name, const char* side_file_name);

// Takes the next SIDE_DATA_SIZE bytes of side data into the side block and
// writes the picture block and the side block.  Returns false once the frame
// file cannot take them; the run should stop then.
bool append_frame_record(const PictureBlock& picture);

// Closes the frame file, then the side-data file.
void close_frame_and_side_files();
