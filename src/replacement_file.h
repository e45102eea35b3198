// A file written beside the one it replaces and renamed into place only
// when whole, so that the old file, and any link to it, stay as they were
// until then.  The temporary file is removed unless it was put in place:
// when its owner goes out of scope, and on a second interrupt, which ends
// the program at once.
#pragma once

#include <string>

class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();  // discard()
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file in the folder of `final_name` (which must
    // not be a link: see final_name_of), with a short name of its own, so
    // that a final name as long as the system allows still works.  A
    // descriptor open for writing, or -1 with errno set.
    int create(const std::string& final_name);
    const std::string& temporary_name() const { return temporary_name_; }

    // Renames the temporary file over the final one.  False, errno set,
    // when it cannot: the temporary file is removed then.
    bool put_in_place();
    // Removes the temporary file, if there still is one.
    void discard();

private:
    std::string final_name_, temporary_name_;
};

// Where a file named `name` really is: the file at the end of its chain of
// symbolic links, which may not exist yet.  Replacing that file keeps the
// links.
std::string final_name_of(const char* name);

// Whether a file may be replaced by a new one: it does not exist yet, or
// it is a regular file.  A device or a FIFO is written in place.
bool replaceable(const std::string& final_name);
