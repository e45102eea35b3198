// Creating, writing and finishing frameview's picture files.
#include "output_file.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "console.h"

namespace fs = std::filesystem;

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;  // as the system's own limit on a chain of links
constexpr int TEMPORARY_NAME_TRIES = 100;

// Where a picture named `name` really goes: the file at the end of its
// chain of symbolic links, which may not exist yet.
std::string final_name_of(const char* name) {
    fs::path path(name);
    std::error_code error;
    for (int i = 0; i < MAX_LINKS_FOLLOWED && fs::is_symlink(path, error); ++i) {
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

// A file that only a picture of the user's may replace: one that does not
// exist yet, or a regular file.  A device or a FIFO is written in place.
bool replaceable(const std::string& final_name) {
    std::error_code error;
    const fs::file_status status = fs::status(final_name, error);
    return !fs::exists(status) || fs::is_regular_file(status);
}

// Creates ".NAME.XXXXXX.tmp" beside the final file.
int create_temporary_file(const std::string& final_name, std::string& temporary_name) {
    const fs::path final_path(final_name);
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        const fs::path name = final_path.parent_path() /
                              ("." + final_path.filename().string() + "." + std::to_string(pick() % 1000000) + ".tmp");
        temporary_name = name.string();
        const int fd = create_new_file(temporary_name.c_str());
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void remove_temporary_file(OutputFile& file) {
    if (file.temporary_name.empty())
        return;
    forget_file_to_remove_on_interrupt();
    std::remove(file.temporary_name.c_str());
    file.temporary_name.clear();
}

}  // namespace

bool create_output_file(const char* name, OutputFile& file) {
    file.name = name;
    file.final_name = final_name_of(name);
    int fd = -1;
    if (replaceable(file.final_name)) {
        fd = create_temporary_file(file.final_name, file.temporary_name);
        if (fd >= 0)
            remove_file_on_interrupt(file.temporary_name.c_str());
        else
            file.temporary_name.clear();
    } else {
        fd = open_for_writing_untruncated(file.final_name.c_str());
    }
    file.stream = fd >= 0 ? stream_on_descriptor(fd, "wb") : nullptr;
    if (file.stream == nullptr) {
        const int reason = errno;
        if (fd >= 0)
            close_file(fd);
        remove_temporary_file(file);
        report_failure(name, "cannot create", reason);
        return false;
    }
    return true;
}

bool create_output_for_program(const char* name, OutputFile& file) {
    if (!create_output_file(name, file))
        return false;
    const bool closed = std::fclose(file.stream) == 0;
    file.stream = nullptr;
    if (!closed) {
        report_failure(name, "cannot create", errno);
        remove_temporary_file(file);
    }
    return closed;
}

bool finish_output_of_program(OutputFile& file, bool complete) {
    if (complete && !file.temporary_name.empty() &&
        !replace_file(file.temporary_name.c_str(), file.final_name.c_str())) {
        report_failure(file.name, "cannot replace", errno);
        complete = false;
    }
    if (!complete) {
        remove_temporary_file(file);
        return false;
    }
    forget_file_to_remove_on_interrupt();
    file.temporary_name.clear();
    return true;
}

bool write_output(OutputFile& file, const void* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, file.stream) == size)
        return true;
    file.write_errno = errno;
    return false;
}

bool finish_output_file(OutputFile& file, bool encoded, const char* encoder_message) {
    bool written = encoded && std::fflush(file.stream) == 0;
    if (encoded && !written)
        file.write_errno = errno;
    const bool closed = std::fclose(file.stream) == 0;
    if (written && !closed)
        file.write_errno = errno;
    file.stream = nullptr;
    if (written && closed && !file.temporary_name.empty() &&
        !replace_file(file.temporary_name.c_str(), file.final_name.c_str())) {
        report_failure(file.name, "cannot replace", errno);
        remove_temporary_file(file);
        return false;
    }
    if (written && closed) {
        forget_file_to_remove_on_interrupt();
        file.temporary_name.clear();
        return true;
    }
    // An interrupted picture is said to be so by main.
    const bool interrupted = interrupt_received() != 0;
    if (!interrupted && file.write_errno != 0)
        report_failure(file.name, "cannot write", file.write_errno);
    else if (!interrupted && encoder_message != nullptr && *encoder_message != '\0')
        report_failure(file.name, (std::string("cannot write: ") + encoder_message).c_str());
    remove_temporary_file(file);
    return false;
}
