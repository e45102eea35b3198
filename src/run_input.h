// What a run reads, as the frame file writer sees it: each input says
// whether a file is itself, so the writer refuses to overwrite one without
// knowing what the inputs are.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"

class RunInput {
public:
    virtual ~RunInput() = default;
    // Why `frame` (named `frame_name`) may not be the frame file because it
    // is this input, or nothing.
    virtual std::optional<std::string> refusal(const FileIdentity& frame, const char* frame_name) const = 0;
};

// The inputs of a run, in the order they are asked.
using RunInputs = std::vector<const RunInput*>;
