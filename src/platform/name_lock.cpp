// Name locks through lock files: create, lock, then check that the name
// still leads to the file locked, since its last holder removes it.
#include "name_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "files.h"
#include "file_identity.h"
#include "file_lock.h"
#include "signals.h"

namespace {

constexpr int LOCK_TRIES = 10;

// FNV-1a: any fixed hash will do; two names that share one only refuse
// each other's runs.
std::uint64_t name_hash(const std::string& name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::string lock_file_name(const std::string& final_name) {
    const std::filesystem::path path(final_name);
    char name[32];
    std::snprintf(name, sizeof name, ".fp%016llx.lock",
                  static_cast<unsigned long long>(name_hash(path.filename().string())));
    return (path.parent_path() / name).string();
}

NameLock::Outcome NameLock::acquire(const std::string& final_name) {
    release();
    const std::string name = lock_file_name(final_name);
    for (int attempt = 0; attempt < LOCK_TRIES; ++attempt) {
        FileDescriptor lock_file(open_lock_file(name.c_str()));
        if (!lock_file.is_open())
            return errno == ELOOP || errno == EPERM ? Outcome::refused : Outcome::unavailable;
        if (lock_exclusively(lock_file.get()) == LockOutcome::held_elsewhere)
            return Outcome::held_elsewhere;
        if (same_file(identify_file(name.c_str()), identify_descriptor(lock_file.get()))) {
            lock_file_ = std::move(lock_file);
            lock_name_ = name;
            remove_file_on_interrupt(lock_name_.c_str());
            return Outcome::locked;
        }
        // Its holder removed it as we opened it: again.
    }
    return Outcome::held_elsewhere;
}

void NameLock::release() {
    if (!lock_file_.is_open())
        return;
    forget_file_to_remove_on_interrupt(lock_name_.c_str());
    remove_lock_file(lock_file_.release(), lock_name_.c_str());
    lock_name_.clear();
}
