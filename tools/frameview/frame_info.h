// frameview --info: the shape of a frame file and one line per frame, in a
// plain "keyword value ..." form that scripts can pick apart with awk.
#pragma once

#include <cstdint>

#include "frame_records.h"

// Prints the summary of frames first..last (inclusive, within the file).
// Records whose unused tails are not zero are reported.
void print_frame_info(const char* frame_file_name, const FrameFileShape& shape,
                      std::uint64_t first, std::uint64_t last);
