// The few things that differ between the platforms the programs run on,
// behind one interface: files as descriptors, file identity and locks,
// standard streams, and signals.  platform.cpp holds what is the same
// everywhere and includes the one file of the platform it is built for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

bool is_terminal(std::FILE* stream);
// The width of the terminal `stream` shows on, in columns; 0 when unknown.
int terminal_columns(std::FILE* stream);

// Reads the descriptor byte for byte.  Windows opens standard input in
// text mode, where CR LF turns into LF and a 0x1A byte ends the input.
void set_binary_mode(int fd);

// Every file is opened in binary mode.  On Windows a name longer than the
// system's limit of MAX_PATH - 1 characters is refused with ENAMETOOLONG
// before the system sees it, so the limit is the same whatever the
// system's long-path settings are.  Each returns a descriptor, or -1 with
// errno set.
int open_for_reading(const char* name);
// Creates the file if need be but does not truncate it: the caller checks
// what the file is, and locks it, before it cuts it with truncate_file.
int open_for_writing_untruncated(const char* name);
// Creates a file that must not exist yet, readable and writable as a new
// file of the user's would be.
int create_new_file(const char* name);
// Cuts the file to `size` bytes (to nothing, by default).
bool truncate_file(int fd, std::uint64_t size = 0);

// One read or write system call: the bytes moved, or -1 with errno.  A
// signal that interrupts a wait shows as EINTR, so the caller decides
// whether to wait on.
long long read_some(int fd, void* bytes, std::size_t size);
long long write_some(int fd, const void* bytes, std::size_t size);
bool close_file(int fd);
// The size of the open file, or 0 when it has none (a pipe).
std::uint64_t file_size(int fd);

// A buffered stream on a descriptor, or on a name (binary mode `mode`,
// "rb" or "wb"), for the writers that libraries drive a few bytes at a
// time.  nullptr with errno set on failure.
std::FILE* stream_on_descriptor(int fd, const char* mode);
std::FILE* open_file(const char* name, const char* mode);

// Renames `from` to `to`, replacing `to` if it exists, in one step.
bool replace_file(const char* from, const char* to);
// Renames `from` to `to` only where no file is named `to`: false with
// errno EEXIST when one is, so that a file another program made meanwhile
// is never replaced.
bool move_file_no_replace(const char* from, const char* to);
// Gives the file open on `to_fd` the permission bits of the one open on
// `from_fd`, and its owner and group where the user may set them: a
// replaced file stays as private as it was.
void copy_permissions(int from_fd, int to_fd);
// Removes a lock file `name` open and locked on `fd`, and closes it, in the
// order that keeps the lock until the name is gone where the system allows.
void remove_lock_file(int fd, const char* name);

// Which file a name or an open descriptor stands for: two identities that
// are equal are one file, however it was spelled (links, "./", "..").
struct FileIdentity {
    bool known = false;  // false for a file the system cannot identify
    bool regular = false;
    bool pipe = false;  // a FIFO or an anonymous pipe
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t links = 1;  // names the file has in the file system
};
FileIdentity identify_file(const char* name);
FileIdentity identify_descriptor(int fd);
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.file == b.file;
}
// Whether `name`, through any links, is `file`: how every program here
// refuses to write over one of its inputs.
inline bool names_file(const char* name, const FileIdentity& file) { return same_file(identify_file(name), file); }

// Whether two names (parts of file names) are the same to the file system:
// byte for byte on POSIX, and regardless of ASCII case on Windows.
bool same_name(const std::string& a, const std::string& b);

enum class LockOutcome { locked, held_elsewhere };
// An exclusive lock for as long as the descriptor is open.  A file system
// without locks is not a reason to refuse a conversion, so only a lock
// that another process holds counts against it.
LockOutcome lock_exclusively(int fd);

// Standard input, output and error opened on the null device where they
// are closed, so that no file a program opens lands on one of them.
void ensure_standard_streams_open();
// Whether standard stream `fd` (0, 1 or 2) was closed when the program
// started: output sent there would have gone nowhere.
bool standard_stream_was_closed(int fd);

// A reader that goes away must not kill a program half done: a broken pipe
// turns into a write error that the program can look at.  A file size
// limit likewise becomes a write error that can be reported.
void ignore_signals_that_hide_failures();

// SIGINT, SIGTERM and SIGHUP set a flag, the first time, and make a wait
// for input give up with EINTR; a second one ends the program at once.  A
// signal that was ignored when the program started stays ignored.
void catch_interrupts();
int interrupt_received();  // the signal number, or 0
// Files that a second signal, which ends the program at once, removes
// first: temporary files that would otherwise be left behind.  A few at a
// time (the records' file, a lock, a copy of a piped video); `name` must
// live until it is forgotten.
void remove_file_on_interrupt(const char* name);
void forget_file_to_remove_on_interrupt(const char* name);
// A thread for work beside the frame loop (reading a child's output, say),
// started with SIGINT, SIGTERM and SIGHUP blocked, so that they never reach
// it, not even in its first moment: they must reach the thread that waits
// for the run's input.
std::thread start_helper_thread(std::function<void()> work);

// The memory the system can give a program now without swapping, in
// bytes; 0 when it does not say.
std::uint64_t available_memory();

// A pipe within this process: read and write ends, or false with errno.
bool open_pipe(int& read_end, int& write_end);

// Ends the program quietly, as a write to a pipe whose reader has gone
// would have, had that not been made a write error.
[[noreturn]] void end_by_broken_pipe();
// Ends the program as `signal_number` would have, had it not been caught.
[[noreturn]] void end_by_signal(int signal_number);
