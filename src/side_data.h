// The side-data file: read in order from its first byte, SIDE_DATA_SIZE
// bytes per frame, never written.
#pragma once

#include <cstdint>

#include "frame_format.h"
#include "platform.h"

// Opens the file.  One that cannot be opened is reported, and every frame
// then gets zero side data.
void open_side_data(const char* name);

// Puts frame `frame_number`'s slice in side block bytes 0 to SIDE_DATA_SIZE
// - 1 (frames come in order from 0).  Once the file runs out the slice is
// zero, never a repeat of an earlier frame's bytes, and the shortfall is
// reported once.
void read_side_data(std::int32_t frame_number, SideBlock& block);

// The open file, to tell it from the frame file; unknown when none is open.
FileIdentity side_data_identity();

void close_side_data();
