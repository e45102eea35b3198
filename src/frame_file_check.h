// Whether an existing file may be a frame file that a new run replaces: a
// whole number of records, and not beginning as a video, picture or sound
// file does.  Guards against names given the wrong way round, which would
// otherwise replace the user's video with frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What the file seems to be instead ("a video", "a picture", "sound"), or
// "" for a file of no kind known that is still no frame file, from its
// size and its first bytes; nothing when it may be a frame file.
std::optional<std::string> foreign_file_kind(std::uint64_t size, const std::uint8_t* start, std::size_t start_size);

// How many first bytes foreign_file_kind wants to see.
constexpr std::size_t FOREIGN_FILE_START_BYTES = 400;
