// The few things that differ between the platforms framepack runs on,
// kept in one place so the rest of the code has no #ifdef.
#pragma once

#include <cstdio>

bool is_terminal(std::FILE* stream);

// A reader that goes away must not kill a conversion half done: the progress
// text is best effort, so a broken pipe turns into an ignored write error.
void ignore_broken_pipe();
