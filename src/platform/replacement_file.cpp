// Temporary files beside their targets, renamed into place when whole.
#include "replacement_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "files.h"
#include "file_identity.h"
#include "signals.h"

namespace fs = std::filesystem;

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;  // as the system's own limit on a chain of links
constexpr int TEMPORARY_NAME_TRIES = 100;
constexpr unsigned TEMPORARY_NAME_NUMBERS = 1000000;

}  // namespace

std::string final_name_of(const char* name) {
    fs::path path(name);
    std::error_code error;
    for (int i = 0; i < MAX_LINKS_FOLLOWED && fs::is_symlink(path, error); ++i) {
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            break;
        // A relative target counts from the folder of the link, not from the current one: a/link
        // pointing to ../b/f becomes a/../b/f.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

bool written_in_place(const char* name) {
    const FileIdentity existing = identify_file(name);
    // True for something that exists but is no regular file, such as a device or a pipe, which a
    // rename would replace with a plain file. A name not yet in use gives false.
    return existing.known && !existing.regular;
}

ReplacementFile::~ReplacementFile() { discard(); }

int ReplacementFile::create(const std::string& final_name) {
    discard();
    final_name_ = final_name;
    // Remembered so that put_in_place can tell whether the name still leads to the same file.
    replaced_ = identify_file(final_name.c_str());
    // The temporary file goes in the target's own folder because a rename cannot cross file
    // systems.
    const fs::path folder = fs::path(final_name).parent_path();
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        // ".fp123456.tmp": hidden, and short whatever the final name's length.
        const std::string name = ".fp" + std::to_string(pick() % TEMPORARY_NAME_NUMBERS) + ".tmp";
        temporary_name_ = (folder / name).string();
        const int fd = create_new_file(temporary_name_.c_str());
        if (fd >= 0) {
            // The list keeps this pointer, not a copy of the text, so temporary_name_ must stay
            // unchanged until the pointer is forgotten.
            remove_file_on_interrupt(temporary_name_.c_str());
            return fd;
        }
        // Only a name already taken is worth another draw; any other error would meet the next
        // name as well.
        if (errno != EEXIST)
            break;
    }
    temporary_name_.clear();
    return -1;
}

bool ReplacementFile::put_in_place() {
    if (temporary_name_.empty())
        return true;
    bool moved = false;
    // If no file was known at the start, the move must not replace one made since. If one was, it
    // is replaced only while the name still leads to it; otherwise the result is EEXIST.
    if (!replaced_.known) {
        moved = move_file_no_replace(temporary_name_.c_str(), final_name_.c_str());
    } else if (!same_file(identify_file(final_name_.c_str()), replaced_)) {
        errno = EEXIST;
    } else {
        moved = replace_file(temporary_name_.c_str(), final_name_.c_str());
    }
    if (!moved) {
        // discard removes the temporary file, which can change errno, so the reason for the
        // failure is kept across it.
        const int reason = errno;
        discard();
        errno = reason;
        return false;
    }
    forget_file_to_remove_on_interrupt(temporary_name_.c_str());
    temporary_name_.clear();
    return true;
}

void ReplacementFile::discard() {
    if (temporary_name_.empty())
        return;
    // Taken off the list before the string is cleared, since the entry is found by its pointer and
    // a handler must not read a name that is changing.
    forget_file_to_remove_on_interrupt(temporary_name_.c_str());
    std::remove(temporary_name_.c_str());
    temporary_name_.clear();
}
