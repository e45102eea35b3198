// A stand-in for a file system that reports a deferred write error only at
// close, as network file systems do: loaded with LD_PRELOAD, it lets close
// (or fclose) of the file whose absolute name is in FRAMEPACK_FAIL_CLOSE
// close the file and then fail with EIO; a name ending in '*' is every
// name that starts as it does (a temporary file's, whose number is not
// known).  Every other file closes as usual.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool names_target(int fd) {
    const char* target = std::getenv("FRAMEPACK_FAIL_CLOSE");
    if (target == nullptr)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const std::size_t size = std::strlen(target);
    if (size > 0 && target[size - 1] == '*')
        return std::strncmp(path, target, size - 1) == 0;
    return std::strcmp(path, target) == 0;
}

}  // namespace

extern "C" int fclose(std::FILE* stream) {
    using Fclose = int (*)(std::FILE*);
    static const Fclose real_fclose = reinterpret_cast<Fclose>(dlsym(RTLD_NEXT, "fclose"));
    const bool fail = names_target(fileno(stream));
    const int result = real_fclose(stream);
    if (!fail)
        return result;
    errno = EIO;
    return EOF;
}

extern "C" int close(int fd) {
    using Close = int (*)(int);
    static const Close real_close = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    const bool fail = names_target(fd);
    const int result = real_close(fd);
    if (!fail)
        return result;
    errno = EIO;
    return -1;
}
