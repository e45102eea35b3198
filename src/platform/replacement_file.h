// A file written beside the one it replaces and renamed into place only
// when whole, so that the old file, and any link to it, stay as they were
// until then.  The temporary file is removed unless it was put in place:
// when its owner goes out of scope, and on a second interrupt, which ends
// the program at once.
#pragma once

#include <string>

#include "file_descriptor.h"
#include "file_identity.h"

class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();  // discard()
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file in the folder of `final_name` (which must
    // not be a link: see final_name_of), with a short name of its own, so
    // that a final name as long as the system allows still works.  A
    // descriptor open for writing, or none with errno set.
    FileDescriptor create(const std::string& final_name);
    const std::string& temporary_name() const { return temporary_name_; }

    // Renames the temporary file over the final one: over the file that was
    // there when it was created, or into a name that was free then.  False,
    // errno set, when it cannot, EEXIST when another program has made or
    // replaced the final file since: that file is never replaced.  The
    // temporary file is removed then.
    bool put_in_place();
    // Removes the temporary file, if there still is one.
    void discard();
    // Removes its name only: the file lives on while open, and nothing is
    // left of it however the run ends (a file that is never put in place,
    // read by its descriptor).
    void drop_name();

private:
    void let_go_of_lock();

    std::string final_name_, temporary_name_;
    FileDescriptor lock_;  // keeps the temporary file locked while it is this run's (hold_temporary_file)
    FileIdentity replaced_;  // the final file when the temporary one was made; none when the name was free
};

// Removes from `folder` the temporary files of runs that are gone (killed,
// so that no cleanup ran): those whose lock nobody holds, once unchanged
// for a minute (a file is made, then locked).
void sweep_abandoned_files(const std::string& folder);

// Where a file named `name` really is: the file at the end of its chain of
// symbolic links, which may not exist yet.  Replacing that file keeps the
// links.
std::string final_name_of(const char* name);

// Whether an output named `name` is written in place rather than replaced:
// it exists and is no regular file (a device, a FIFO, /dev/stdout when
// that is a pipe), which a rename would not reach.
bool written_in_place(const char* name);
