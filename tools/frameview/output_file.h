// The picture file frameview writes: created, written through a stream,
// and on any failure reported and removed, so that no half-written picture
// is ever left looking like a whole one.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform.h"

// One colour of a picture's palette.
struct PaletteColour {
    std::uint8_t red, green, blue;
};

struct OutputFile {
    const char* name = "";
    std::FILE* stream = nullptr;
    FileIdentity identity;  // of what was created, to remove nothing else
    int write_errno = 0;    // set by write_output when the file refused bytes
};

// Creates (or truncates) the file.  Failures are reported.
bool create_output_file(const char* name, OutputFile& file);

// Writes all `size` bytes, or remembers why not and returns false.
bool write_output(OutputFile& file, const void* bytes, std::size_t size);

// Writes out and closes the file.  When `encoded` is false, or writing out
// fails, the failure is reported (with the encoder's `encoder_message` when
// the file itself refused nothing) and the file is removed.  Returns
// whether the picture is complete.
bool finish_output_file(OutputFile& file, bool encoded, const char* encoder_message);
