// The side-data file: read in order from its first byte, SIDE_DATA_SIZE
// bytes per frame, never written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame_format.h"
#include "platform/file_identity.h"

// Opens the file.  One that cannot be opened is reported, and every frame
// then gets zero side data.
void open_side_data(const char* name);

// Side data from a pipe of another program (the sound of a video), and
// `fill_byte` once it ends; the pipe is its owner's to close.  Its end is
// not reported here: the owner knows why it ended (side_data_ended_in).
void open_side_data_stream(int fd, std::uint8_t fill_byte);
// The frame in which a stream of side data ended, if it has.
std::optional<std::int32_t> side_data_ended_in();
// Every slice all `value`: silence, for a video without sound.
void use_constant_side_data(std::uint8_t value);

// Puts frame `frame_number`'s slice in side block bytes 0 to SIDE_DATA_SIZE
// - 1 (frames come in order from 0).  Once the file runs out the slice is
// zero, never a repeat of an earlier frame's bytes, and the shortfall is
// reported once.  False only when a signal came while the run waited for
// the side data: the frame is then to be abandoned.
bool read_side_data(std::int32_t frame_number, SideBlock& block);

// "is also the side-data file" when `frame` is the open side-data file.
std::optional<std::string> side_data_refusal(const FileIdentity& frame);

void close_side_data();
