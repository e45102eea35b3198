// The frame file writer: the frame file, checked against the run's inputs
// and standard output, locked, then cut to length zero (or a temporary
// file beside it, put in place at the end); one frame record appended per
// frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "frame_format.h"
#include "platform/file_identity.h"

// Why `frame` (named `frame_name`) may not be the frame file because it is
// one of the run's inputs, or nothing.  The writer asks this of whoever
// knows the inputs; it knows none of them itself.
using InputCheck = std::optional<std::string> (*)(const FileIdentity& frame, const char* frame_name);

// How the frame file is written.  In place, it is cut to length zero when
// opened.  Through a temporary file, the records go to a file beside it,
// which replaces it only when the run ends (see close_frame_file); an
// existing file that is not a frame file is refused then, unless `force`.
// A device or a FIFO is always written in place.
struct FrameFileWay {
    bool through_temporary = false;
    bool force = false;
};

// Opens, checks, locks and truncates the frame file.  Returns false, with
// nothing written or cut, when the file cannot be created, is one of the
// inputs or standard output, or is in use by another conversion.  Failures
// are reported.
bool open_frame_file(const char* name, InputCheck is_an_input, FrameFileWay way = {});

// Writes the picture block and the side block as the next record.  Returns
// false once the frame file cannot take them; the run should stop then.
bool append_frame_record(const PictureBlock& picture, const SideBlock& side);

// The open frame file, for a reader to tell it from its own inputs: its
// identity, and whether it begins with `bytes` as far as written so far.
FileIdentity frame_file_identity();
bool frame_file_begins_with(const std::uint8_t* bytes, std::size_t size);

// Writes out what is buffered and closes the file; failures are reported.
// A temporary file is put in place with `keep`, after a write that did not
// fail, and removed otherwise, leaving the old file as it was.
enum class FrameFileEnd { keep, discard };
void close_frame_file(FrameFileEnd end = FrameFileEnd::keep);

// "frames 0 to K of 0 to N" for `records` records of the frames 0 to
// `last_frame` ("frames 0 to K" when no last frame was given, "no frame"
// for none): how every message says what a frame file holds.
std::string frames_held_text(std::int64_t records, std::optional<std::int32_t> last_frame);

// Says that the run was interrupted and what the frame file holds, of the
// frames 0 to `last_frame` when that was given; call after close_frame_file,
// which writes out the whole records.  A temporary file without a record
// is not put in place: the file is then as it was.
void report_interrupted_run(std::optional<std::int32_t> last_frame);
