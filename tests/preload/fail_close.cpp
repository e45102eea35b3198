// A stand-in for a file system that reports a deferred write error only at
// close, as network file systems do: loaded with LD_PRELOAD, it lets fclose
// of the file whose absolute name is in FRAMEPACK_FAIL_CLOSE close the file
// and then fail with EIO.  Every other stream closes as usual.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool names_target(std::FILE* stream) {
    const char* target = std::getenv("FRAMEPACK_FAIL_CLOSE");
    if (target == nullptr)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    char path[4096];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return std::strcmp(path, target) == 0;
}

}  // namespace

extern "C" int fclose(std::FILE* stream) {
    using Fclose = int (*)(std::FILE*);
    static const Fclose real_fclose = reinterpret_cast<Fclose>(dlsym(RTLD_NEXT, "fclose"));
    const bool fail = names_target(stream);
    const int result = real_fclose(stream);
    if (!fail)
        return result;
    errno = EIO;
    return EOF;
}
