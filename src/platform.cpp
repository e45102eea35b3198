// POSIX and Windows versions of the platform hooks.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t received_interrupt = 0;

bool name_too_long(const char* name) {
#ifdef _WIN32
    if (std::strlen(name) >= MAX_PATH) {
        errno = ENAMETOOLONG;
        return true;
    }
#else
    (void)name;
#endif
    return false;
}

#ifdef _WIN32
FileIdentity identify_handle(HANDLE handle) {
    FileIdentity identity;
    DWORD type = GetFileType(handle);
    identity.regular = type == FILE_TYPE_DISK;
    identity.pipe = type == FILE_TYPE_PIPE;
    BY_HANDLE_FILE_INFORMATION info;
    if (identity.regular && GetFileInformationByHandle(handle, &info)) {
        identity.known = true;
        identity.device = info.dwVolumeSerialNumber;
        identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        identity.links = info.nNumberOfLinks;
    }
    return identity;
}
#else
FileIdentity identity_of(const struct stat& status) {
    FileIdentity identity;
    identity.known = true;
    identity.regular = S_ISREG(status.st_mode);
    identity.pipe = S_ISFIFO(status.st_mode);
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    identity.links = static_cast<std::uint64_t>(status.st_nlink);
    return identity;
}
#endif

extern "C" void on_interrupt(int signal_number) {
    if (received_interrupt != 0)
        end_by_signal(signal_number);  // a second signal: the user means it
    received_interrupt = signal_number;
}

}  // namespace

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
    // _isatty is true for any character device, NUL among them; only a
    // console has a console mode.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

void set_binary_mode(std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;  // POSIX streams have no text mode
#endif
}

std::FILE* open_file(const char* name, const char* mode) {
    if (name_too_long(name))
        return nullptr;
    return std::fopen(name, mode);
}

std::FILE* open_file_untruncated(const char* name) {
    if (name_too_long(name))
        return nullptr;
#ifdef _WIN32
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
#endif
    if (fd < 0)
        return nullptr;
#ifdef _WIN32
    std::FILE* stream = _fdopen(fd, "wb");
#else
    std::FILE* stream = fdopen(fd, "wb");
#endif
    if (stream == nullptr) {
        int saved = errno;
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        errno = saved;
    }
    return stream;
}

bool truncate_file(std::FILE* stream) {
#ifdef _WIN32
    errno = _chsize_s(_fileno(stream), 0);
    return errno == 0;
#else
    return ftruncate(fileno(stream), 0) == 0;
#endif
}

FileIdentity identify_file(const char* name) {
    if (name_too_long(name))
        return {};
#ifdef _WIN32
    // Opening with no access rights asks nothing of the file but that it exist.
    HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    FileIdentity identity = identify_handle(handle);
    CloseHandle(handle);
    return identity;
#else
    struct stat status;
    return stat(name, &status) == 0 ? identity_of(status) : FileIdentity{};
#endif
}

FileIdentity identify_stream(std::FILE* stream) {
#ifdef _WIN32
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle == INVALID_HANDLE_VALUE ? FileIdentity{} : identify_handle(handle);
#else
    struct stat status;
    return fstat(fileno(stream), &status) == 0 ? identity_of(status) : FileIdentity{};
#endif
}

LockOutcome lock_exclusively(std::FILE* stream) {
#ifdef _WIN32
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    OVERLAPPED whole_file{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole_file) == 0 &&
        GetLastError() == ERROR_LOCK_VIOLATION)
        return LockOutcome::held_elsewhere;
#else
    // flock, not fcntl: an fcntl lock would go as soon as any descriptor of
    // the file is closed, such as a bitmap that turns out to be this file.
    if (flock(fileno(stream), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return LockOutcome::held_elsewhere;
#endif
    return LockOutcome::locked;
}

void ensure_standard_streams_open() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) != fd)
            std::abort();  // the lowest free descriptor is not fd: cannot happen
#endif
    // The Windows C runtime gives standard streams that were not handed
    // over descriptors of their own, so a file opened later never takes them.
}

void ignore_signals_that_hide_failures() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void catch_interrupts() {
#ifdef _WIN32
    for (int signal_number : {SIGINT, SIGTERM})
        if (std::signal(signal_number, on_interrupt) == SIG_IGN)
            std::signal(signal_number, SIG_IGN);
#else
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old_action;
        if (sigaction(signal_number, nullptr, &old_action) == 0 && old_action.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        // Reads and writes carry on: the frame loop decides where to stop.
        action.sa_flags = SA_RESTART;
        sigaction(signal_number, &action, nullptr);
    }
#endif
}

int interrupt_received() { return received_interrupt; }

void end_by_signal(int signal_number) {
    std::signal(signal_number, SIG_DFL);
#ifndef _WIN32
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
#endif
    std::raise(signal_number);
    std::_Exit(128 + signal_number);  // not reached where the signal kills
}
