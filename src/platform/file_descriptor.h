// An open file's descriptor with one owner, who closes it: closed when its
// owner goes, moved whole, given away only by release().
#pragma once

#include <utility>

#include "files.h"

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // The descriptor is the caller's from now on (a stream made on it, a
    // lock file removed with it).
    int release() { return std::exchange(fd_, -1); }
    // Closes it now; false, with errno, when the system says the close
    // failed (a write it had not finished).  True when none was open.
    bool close() {
        const int fd = release();
        return fd < 0 || close_file(fd);
    }

private:
    int fd_ = -1;
};
