// A lock on a file's name rather than on the file: a hidden lock file
// beside it, so that two runs making the same file are told apart even
// before the file exists.  The lock lasts while its owner lives; the lock
// file goes with it (a lock file left by a killed run holds no lock).
#pragma once

#include <string>

#include "file_descriptor.h"

class NameLock {
public:
    enum class Outcome { locked, held_elsewhere, refused, unavailable };

    NameLock() = default;
    ~NameLock() { release(); }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    // Locks the name `final_name` (a file's name at the end of its links).
    // `unavailable` where no lock file can be made there (a folder that is
    // not writable, a file system without locks): that is no reason to
    // refuse a conversion, since the file cannot be written there either.
    Outcome acquire(const std::string& final_name);
    void release();

private:
    FileDescriptor lock_file_;
    std::string lock_name_;
};

// The lock file's name for `final_name`: in its folder, short whatever the
// name's length, the same however the folder is spelled.
std::string lock_file_name(const std::string& final_name);
