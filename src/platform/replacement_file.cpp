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
constexpr char TEMPORARY_PREFIX[] = ".fp";
constexpr char TEMPORARY_SUFFIX[] = ".tmp";
// A temporary file is made, then locked: one that changed in the last
// minute may be a run's between the two.
constexpr long ABANDONED_AFTER_SECONDS = 60;

// ".fp", digits, then ".tmp": a temporary file's name.
bool is_temporary_name(const std::string& name) {
    const std::size_t prefix = sizeof TEMPORARY_PREFIX - 1, tail = sizeof TEMPORARY_SUFFIX - 1;
    if (name.size() <= prefix + tail || name.compare(0, prefix, TEMPORARY_PREFIX) != 0 ||
        name.compare(name.size() - tail, tail, TEMPORARY_SUFFIX) != 0)
        return false;
    for (std::size_t i = prefix; i < name.size() - tail; ++i) {
        const char c = name[i];
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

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

void sweep_abandoned_files(const std::string& folder) {
    std::error_code error;
    const fs::path place = folder.empty() ? fs::path(".") : fs::path(folder);
    for (fs::directory_iterator entry(place, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // (Not lock files: a run that has opened one and not yet locked it
        // would find it locked by the sweep, and refuse.  A killed run's
        // lock file holds no lock and is the next run's on that name.)
        if (is_temporary_name(name))
            remove_if_abandoned(entry->path().string().c_str(), ABANDONED_AFTER_SECONDS);
    }
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::drop_name() {
    if (temporary_name_.empty())
        return;
    forget_file_to_remove_on_interrupt(temporary_name_.c_str());
    std::remove(temporary_name_.c_str());
    temporary_name_.clear();
}

void ReplacementFile::let_go_of_lock() {
    lock_.close();
}

FileDescriptor ReplacementFile::create(const std::string& final_name) {
    discard();
    final_name_ = final_name;
    replaced_ = identify_file(final_name.c_str());
    const fs::path folder = fs::path(final_name).parent_path();
    sweep_abandoned_files(folder.string());
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        // ".fp123456.tmp": hidden, and short whatever the final name's length.
        const std::string name = TEMPORARY_PREFIX + std::to_string(pick() % TEMPORARY_NAME_NUMBERS) + TEMPORARY_SUFFIX;
        temporary_name_ = (folder / name).string();
        FileDescriptor file(create_new_file(temporary_name_.c_str()));
        if (file.is_open()) {
            lock_ = FileDescriptor(hold_temporary_file(file.get()));
            remove_file_on_interrupt(temporary_name_.c_str());
            return file;
        }
        if (errno != EEXIST)
            break;
    }
    temporary_name_.clear();
    return FileDescriptor();
}

bool ReplacementFile::put_in_place() {
    if (temporary_name_.empty())
        return true;
    bool moved = false;
    if (!replaced_.known) {
        moved = move_file_no_replace(temporary_name_.c_str(), final_name_.c_str());
    } else if (!same_file(identify_file(final_name_.c_str()), replaced_)) {
        errno = EEXIST;
    } else {
        moved = replace_file(temporary_name_.c_str(), final_name_.c_str());
    }
    if (!moved) {
        const int reason = errno;
        discard();
        errno = reason;
        return false;
    }
    forget_file_to_remove_on_interrupt(temporary_name_.c_str());
    temporary_name_.clear();
    let_go_of_lock();  // the writer's own descriptor, if still open, keeps it
    return true;
}

void ReplacementFile::discard() {
    drop_name();
    let_go_of_lock();
}
