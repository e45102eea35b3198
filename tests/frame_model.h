// Frame records built by hand from levels, independently of the packer:
// the model that frameview's pictures are checked against.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "e2e_helpers.h"

using LevelFunction = std::function<unsigned(std::size_t row, std::size_t x)>;

// A record packed by hand: first sample of a byte in bits 7-6.
Bytes record_with_levels(const LevelFunction& level);

// The level of sample x of row y in frame `frame` of frame_file_of.
unsigned frame_pattern(int frame, std::size_t y, std::size_t x);
// A frame file of `frames` records, record k holding frame_pattern(k, ...).
Bytes frame_file_of(int frames);

// Level of sample (x, y) in frame k of a test's frame file.
using FrameLevels = std::function<unsigned(int k, std::size_t y, std::size_t x)>;
// A frame file of `frames` records, record k holding level(k, ...).
Bytes frame_file_from(int frames, const FrameLevels& level);

RunResult run_frameview(const std::vector<std::string>& args);
