// POSIX and Windows versions of the platform hooks.
#include "platform.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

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

std::FILE* open_file(const char* name, const char* mode) {
#ifdef _WIN32
    if (std::strlen(name) >= MAX_PATH) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
#endif
    return std::fopen(name, mode);
}

void ignore_broken_pipe() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}
