// The few things that differ between the platforms framepack runs on,
// kept in one place so the rest of the code has no #ifdef.
#pragma once

#include <cstddef>
#include <cstdio>

// Buffer of each file stream that stays open for a run: a record is 3.5 KiB,
// and a system call per record would dominate the run.
constexpr std::size_t STREAM_BUFFER_SIZE = 64 * 1024;

bool is_terminal(std::FILE* stream);

// std::fopen, always in binary mode (`mode` is "rb" or "wb").  On Windows a
// name longer than the system's limit of MAX_PATH - 1 characters is refused
// with ENAMETOOLONG before the system sees it, so the limit is the same
// whatever the system's long-path settings are.
std::FILE* open_file(const char* name, const char* mode);

// A reader that goes away must not kill a conversion half done: the progress
// text is best effort, so a broken pipe turns into an ignored write error.
void ignore_broken_pipe();
