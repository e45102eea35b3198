// Exclusive locks on open files, honoured by the other runs.
#pragma once

enum class LockOutcome { locked, held_elsewhere };
// An exclusive lock for as long as the descriptor is open.  A file system
// without locks is not a reason to refuse a conversion, so only a lock
// that another process holds counts against it.
LockOutcome lock_exclusively(int fd);
