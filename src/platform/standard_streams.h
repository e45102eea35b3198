// The standard streams as the program found them.
#pragma once

// Standard input, output and error opened on the null device where they
// are closed, so that no file a program opens lands on one of them.
void ensure_standard_streams_open();
// Whether standard stream `fd` (0, 1 or 2) was closed when the program
// started: output sent there would have gone nowhere.
bool standard_stream_was_closed(int fd);
