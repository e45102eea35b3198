// The picture file frameview writes.  A picture that replaces a file is
// written to a temporary file beside it (beside a link's target, for a
// link) and renamed into place only when it is whole, so the old file, and
// any link to it, stay as they were until then; on any failure or
// interrupt the temporary file is removed.  A device or a FIFO, which
// cannot be replaced, is written directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "frame_format.h"
#include "platform/replacement_file.h"

// One colour of a picture's palette.
struct PaletteColour {
    std::uint8_t red, green, blue;
};

// Level L as the grey DISPLAY_GREY_STEP * L, in every picture frameview makes.
constexpr PaletteColour level_grey(std::size_t level) {
    const auto grey = static_cast<std::uint8_t>(DISPLAY_GREY_STEP * level);
    return {grey, grey, grey};
}

// Closes a stream that its writer never finished (a failure on the way):
// finish_output_file closes it itself, to see whether the close failed.
struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using OwnedStream = std::unique_ptr<std::FILE, StreamCloser>;

// A picture file and its writing, owned whole: the stream closed and a
// temporary file removed when it goes, unless it was finished.
struct OutputFile {
    const char* name = "";        // as the user gave it, for messages
    std::string final_name;       // where the picture ends up: the name, or its link's target
    ReplacementFile replacement;  // none when the picture is written in place
    OwnedStream stream;
    int write_errno = 0;  // set by write_output when the file refused bytes
};

// Creates the file to write (a temporary one where the picture replaces a
// file).  Failures are reported.
bool create_output_file(const char* name, OutputFile& file);

// The same for a file that another program (ffmpeg) writes by name: the
// file is made and closed again, and `writing_name` is the name to write.
bool create_output_for_program(const char* name, OutputFile& file);
inline const std::string& writing_name(const OutputFile& file) {
    return file.replacement.temporary_name().empty() ? file.final_name : file.replacement.temporary_name();
}
// Renames the finished file into place, or, when `complete` is false,
// removes the temporary file.  Failures are reported.  Returns whether the
// file is in place.
bool finish_output_of_program(OutputFile& file, bool complete);

// Writes all `size` bytes, or remembers why not and returns false.
bool write_output(OutputFile& file, const void* bytes, std::size_t size);

// Writes out and closes the file, and renames a temporary file into place.
// When `encoded` is false, or writing out fails, the failure is reported
// (with the encoder's `encoder_message` when the file itself refused
// nothing; nothing when the run was interrupted, which is reported by
// main) and the temporary file is removed.  Returns whether the picture is
// complete.
bool finish_output_file(OutputFile& file, bool encoded, const char* encoder_message);
