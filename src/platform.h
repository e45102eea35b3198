// The few things that differ between the platforms framepack runs on,
// kept in one place so the rest of the code has no #ifdef.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Buffer of each file stream that stays open for a run: a record is 3.5 KiB,
// and a system call per record would dominate the run.
constexpr std::size_t STREAM_BUFFER_SIZE = 64 * 1024;

bool is_terminal(std::FILE* stream);

// Reads the stream byte for byte.  Windows opens standard input in text
// mode, where CR LF turns into LF and a 0x1A byte ends the input.
void set_binary_mode(std::FILE* stream);

// std::fopen, always in binary mode (`mode` is "rb" or "wb").  On Windows a
// name longer than the system's limit of MAX_PATH - 1 characters is refused
// with ENAMETOOLONG before the system sees it, so the limit is the same
// whatever the system's long-path settings are.
std::FILE* open_file(const char* name, const char* mode);

// Opens `name` for writing in binary mode, creating it if need be but not
// truncating it: the caller checks what the file is, and locks it, before
// it cuts the file to length zero with truncate_file.
std::FILE* open_file_untruncated(const char* name);
bool truncate_file(std::FILE* stream);

// Which file a name or an open stream stands for: two identities that are
// equal are one file, however it was spelled (links, "./", "..").
struct FileIdentity {
    bool known = false;  // false for a file the system cannot identify
    bool regular = false;
    bool pipe = false;  // a FIFO or an anonymous pipe
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t links = 1;  // names the file has in the file system
};
FileIdentity identify_file(const char* name);
FileIdentity identify_stream(std::FILE* stream);
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.file == b.file;
}

enum class LockOutcome { locked, held_elsewhere };
// An exclusive advisory lock for as long as the stream is open.  A file
// system without locks is not a reason to refuse a conversion, so only a
// lock that another process holds counts against it.
LockOutcome lock_exclusively(std::FILE* stream);

// Standard input, output and error opened on the null device where they
// are closed, so that no file a program opens lands on one of them.
void ensure_standard_streams_open();

// A reader that goes away must not kill a conversion half done: the progress
// text is best effort, so a broken pipe turns into an ignored write error.
// A file size limit likewise becomes a write error that can be reported.
void ignore_signals_that_hide_failures();

// SIGINT, SIGTERM and SIGHUP set a flag for the frame loop to look at, the
// first time; a second one ends the program at once.  A signal that was
// ignored when the program started stays ignored.
void catch_interrupts();
int interrupt_received();  // the signal number, or 0
// Ends the program as `signal_number` would have, had it not been caught.
[[noreturn]] void end_by_signal(int signal_number);
