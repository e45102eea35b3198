// Files as descriptors, through the system's own calls: opened in binary
// mode, read and written a call at a time, renamed into place, their
// permissions carried over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// Reads the descriptor byte for byte.  Windows opens standard input in
// text mode, where CR LF turns into LF and a 0x1A byte ends the input.
void set_binary_mode(int fd);

// Every file is opened in binary mode.  On Windows a name longer than the
// system's limit of MAX_PATH - 1 characters is refused with ENAMETOOLONG
// before the system sees it, so the limit is the same whatever the
// system's long-path settings are.  Each returns a descriptor, or -1 with
// errno set.
// Neither waits in the system for a FIFO's other end: a FIFO opened for
// reading waits for its writer in read_some, one opened for writing for
// its reader in the open; an interrupt ends either wait with EINTR.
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
// whether to wait on.  A read on a descriptor that does not wait (a FIFO
// opened above) waits for input itself, looking at the interrupt flag.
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
// Opens a lock file, creating it where it is missing, never through a
// symbolic link and never a FIFO or a device: -1 with errno ELOOP for a
// link, EPERM for what is there and is no regular file of the user's own
// (planted by another user in a folder others may write), another errno
// when no lock file can be made.
int open_lock_file(const char* name);
// Locks the new temporary file open on `fd` for as long as its creator
// lives, and gives a second descriptor that keeps the lock after `fd` is
// closed: a run that finds the file unlocked knows its creator is gone.
// -1 where the system gives no such lock (Windows: no file is swept there).
int hold_temporary_file(int fd);
// Removes the file `name` where it was left by a run that is gone: a
// regular file of the user's own whose lock nobody holds and, when
// `untouched_seconds` is above 0, unchanged for that long.  True when removed.
bool remove_if_abandoned(const char* name, long untouched_seconds);
// A name by which other processes of the user's open the file open on `fd`
// here, once its own name is gone ("/proc/PID/fd/N" on Linux); nothing
// where the system has none.
std::optional<std::string> name_of_open_file(int fd);
// Removes a lock file `name` open and locked on `fd`, and closes it, in the
// order that keeps the lock until the name is gone where the system allows.
void remove_lock_file(int fd, const char* name);
