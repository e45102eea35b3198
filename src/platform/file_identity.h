// Which file a name or a descriptor stands for, however it was spelled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Which file a name or an open descriptor stands for: two identities that
// are equal are one file, however it was spelled (links, "./", "..").
struct FileIdentity {
    bool known = false;  // false for a file the system cannot identify
    bool regular = false;
    bool pipe = false;  // a FIFO or an anonymous pipe
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t links = 1;  // names the file has in the file system
};
FileIdentity identify_file(const char* name);
FileIdentity identify_descriptor(int fd);
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.file == b.file;
}
// Whether `name`, through any links, is `file`: how every program here
// refuses to write over one of its inputs.
inline bool names_file(const char* name, const FileIdentity& file) { return same_file(identify_file(name), file); }

// The first name in `folder` that `wanted` picks and that is `file`
// (through any links), or nothing; a folder that cannot be read has none.
// One pass over the folder, each name looked up within the folder itself:
// a whole series of bitmaps is checked at a small cost a file.
std::optional<std::string> name_in_folder_of(const std::string& folder, const FileIdentity& file,
                                             const std::function<bool(const std::string& name)>& wanted);

// Whether two names (parts of file names) are the same to the file system:
// byte for byte on POSIX, and regardless of ASCII case on Windows.
bool same_name(const std::string& a, const std::string& b);
