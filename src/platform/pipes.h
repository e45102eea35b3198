// Pipes within this process.
#pragma once

// A pipe within this process: read and write ends, or false with errno.
bool open_pipe(int& read_end, int& write_end);
