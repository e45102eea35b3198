// The memory the system can give.
#pragma once

#include <cstdint>

// The memory the system can give a program now without swapping, in
// bytes; 0 when it does not say.
std::uint64_t available_memory();
