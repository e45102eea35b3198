// Appending frame records through a buffer that holds a whole number of
// records, so that every write the system sees ends on a record boundary:
// whatever ends the run, even a second signal between two writes, the file
// holds whole records only.
#include "frame_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "frame_file_check.h"
#include "platform/input_file.h"
#include "platform/name_lock.h"
#include "platform/replacement_file.h"
#include "platform/files.h"
#include "platform/file_identity.h"
#include "platform/file_lock.h"
#include "platform/signals.h"

namespace {

// A system call per record would dominate a run; 16 records are 56 KiB.
constexpr std::size_t BUFFERED_RECORDS = 16;

int frame_fd = -1;
const char* frame_name = "";
// The file that replaces the frame file, when it is written through one,
// and the lock on the old one, which other conversions honour until then.
ReplacementFile replacement;
// The frame file's name, locked for the run even while no file has it, so
// that a second run making the same new file is refused at once.
NameLock name_lock;
bool through_temporary = false;
int old_file_fd = -1;
FileIdentity frame_identity;
std::uint8_t buffer[BUFFERED_RECORDS * RECORD_SIZE];
std::size_t buffered = 0;
bool frame_file_failed = false;  // already reported; say it only once
long long records_written = 0;  // whole records handed to the system
// The file's first bytes as written, for a bitmap that may be this file.
BitmapBuffer first_bytes;
std::size_t first_bytes_known = 0;

void fail_frame_file(const char* what, int errnum = 0) {
    if (!frame_file_failed)
        report_failure(frame_name, what, errnum);
    frame_file_failed = true;
}

// Writes the whole buffer.  A signal does not cut a write short: the run
// decides where to stop, at a record boundary.
bool write_buffer() {
    std::size_t done = 0;
    if (!write_fully(frame_fd, buffer, buffered, WhenInterrupted::write_on, &done)) {
        fail_frame_file("cannot write", errno);
        // Part of a record may have gone in: cut back to the last whole one.
        if (done > 0)
            truncate_file(frame_fd, static_cast<std::uint64_t>(records_written) * RECORD_SIZE);
        return false;
    }
    records_written += static_cast<long long>(buffered / RECORD_SIZE);
    buffered = 0;
    return true;
}

// Why the file may not be written, or nothing.  Every such case would
// destroy an input, mix the progress text into the records, or mix two runs.
std::optional<std::string> refusal_of_frame_file(const FileIdentity& frame, InputCheck is_an_input) {
    if (!(frame.regular || frame.pipe))
        return std::nullopt;  // a device such as /dev/null takes anything
    if (same_file(frame, identify_descriptor(1)))
        return "is standard output, where the progress text goes";
    return is_an_input(frame, frame_name);
}

void keep_first_bytes(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t taken = std::min(size, first_bytes.size() - first_bytes_known);
    std::memcpy(first_bytes.data() + first_bytes_known, bytes, taken);
    first_bytes_known += taken;
}

// Why the existing file `fd` may not be replaced by frames: it is no frame
// file, so the names may have been given the wrong way round.
std::optional<std::string> refusal_of_old_file(int fd) {
    std::uint8_t start[FOREIGN_FILE_START_BYTES];
    std::size_t got = 0;
    int error = 0;
    read_fully(fd, start, sizeof start, got, error);  // a file that cannot be read shows as a short one
    const auto kind = foreign_file_kind(file_size(fd), start, got);
    if (!kind)
        return std::nullopt;
    const std::string what = kind->empty() ? "exists and is not a frame file" : "exists and is " + *kind + ", not a frame file";
    return what + "; are the names the wrong way round? (--force replaces it)";
}

// Opens the old frame file, if there is one, to check it and to lock it;
// then the temporary file that will replace it.  The descriptor to write,
// or -1 with `refusal` said or errno set.
int open_through_temporary(const char* name, InputCheck is_an_input, bool force, std::optional<std::string>& refusal) {
    const std::string final_name = final_name_of(name);
    if (name_lock.acquire(final_name) == NameLock::Outcome::held_elsewhere) {
        refusal = "in use by another conversion";
        return -1;
    }
    old_file_fd = open_for_reading(final_name.c_str());
    if (old_file_fd >= 0) {
        frame_identity = identify_descriptor(old_file_fd);
        refusal = refusal_of_frame_file(frame_identity, is_an_input);
        if (!refusal && lock_exclusively(old_file_fd) == LockOutcome::held_elsewhere)
            refusal = "in use by another conversion";
        if (!refusal && !force)
            refusal = refusal_of_old_file(old_file_fd);
        if (refusal)
            return -1;
    }
    const int fd = replacement.create(final_name);
    if (fd >= 0) {
        // Bitmaps are told from the file being written, which is this one.
        frame_identity = identify_descriptor(fd);
        lock_exclusively(fd);
        if (old_file_fd >= 0)
            copy_permissions(old_file_fd, fd);
    }
    return fd;
}

void close_old_file() {
    if (old_file_fd >= 0)
        close_file(old_file_fd);
    old_file_fd = -1;
}

}  // namespace

bool open_frame_file(const char* name, InputCheck is_an_input, FrameFileWay way) {
    frame_name = name;
    through_temporary = way.through_temporary && !written_in_place(name);
    if (through_temporary) {
        std::optional<std::string> refusal;
        frame_fd = open_through_temporary(name, is_an_input, way.force, refusal);
        if (frame_fd < 0) {
            fail_frame_file(refusal ? refusal->c_str() : "cannot create", refusal ? 0 : errno);
            close_old_file();
            replacement.discard();
            name_lock.release();
            frame_identity = {};
            return false;
        }
        return true;
    }
    if (!written_in_place(name) && name_lock.acquire(final_name_of(name)) == NameLock::Outcome::held_elsewhere) {
        fail_frame_file("in use by another conversion", 0);
        return false;
    }
    // Not truncated yet: the file may turn out to be one the run must not write.
    frame_fd = open_for_writing_untruncated(name);
    if (frame_fd < 0) {
        const int reason = errno;
        name_lock.release();
        if (reason == EINTR && interrupt_received() != 0)
            return false;  // waited for a FIFO's reader; the interrupt is reported
        fail_frame_file("cannot create", reason);
        return false;
    }
    frame_identity = identify_descriptor(frame_fd);
    std::optional<std::string> refusal = refusal_of_frame_file(frame_identity, is_an_input);
    if (!refusal && frame_identity.regular && lock_exclusively(frame_fd) == LockOutcome::held_elsewhere)
        refusal = "in use by another conversion";
    if (!refusal && frame_identity.regular && !truncate_file(frame_fd))
        refusal = std::string("cannot create: ") + std::strerror(errno);
    if (refusal) {
        fail_frame_file(refusal->c_str(), 0);
        close_file(frame_fd);  // nothing was written to it
        frame_fd = -1;
        name_lock.release();
        frame_identity = {};
        return false;
    }
    return true;
}

bool append_frame_record(const PictureBlock& picture, const SideBlock& side) {
    if (frame_file_failed)
        return false;
    std::uint8_t* record = buffer + buffered;
    std::memcpy(record, picture.data(), picture.size());
    std::memcpy(record + SIDE_DATA_OFFSET, side.data(), side.size());
    buffered += RECORD_SIZE;
    if (first_bytes_known < first_bytes.size())
        keep_first_bytes(record, RECORD_SIZE);
    return buffered < sizeof buffer || write_buffer();
}

FileIdentity frame_file_identity() { return frame_identity; }

bool frame_file_begins_with(const std::uint8_t* bytes, std::size_t size) {
    return size <= first_bytes_known && std::memcmp(bytes, first_bytes.data(), size) == 0;
}

void close_frame_file(FrameFileEnd end) {
    if (frame_fd < 0)
        return;
    if (!frame_file_failed && end == FrameFileEnd::keep)
        write_buffer();
    if (!close_file(frame_fd))
        fail_frame_file("cannot close", errno);
    frame_fd = -1;
    if (through_temporary) {
        // Nothing to put there: an interrupt before the first record keeps the old file.
        const bool nothing_made = records_written == 0 && interrupt_received() != 0;
        const bool keep = end == FrameFileEnd::keep && !frame_file_failed && !nothing_made;
        // Windows renames nothing over a file that is open.
        close_old_file();
        if (!keep) {
            replacement.discard();
            records_written = 0;
        } else if (!replacement.put_in_place()) {
            if (errno == EEXIST)
                fail_frame_file("was made or replaced by another program during the run; left as it is, "
                                "and this run's frames discarded");
            else
                fail_frame_file("cannot replace", errno);
            records_written = 0;
        }
    }
    name_lock.release();
}

std::string frames_held_text(std::int64_t records, std::optional<std::int32_t> last_frame) {
    std::string text = records == 0 ? std::string("no frame") : "frames 0 to " + std::to_string(records - 1);
    if (last_frame)
        text += " of 0 to " + std::to_string(*last_frame);
    return text;
}

void report_interrupted_run(std::optional<std::int32_t> last_frame) {
    std::string what = "interrupted: ";
    if (records_written == 0 && through_temporary) {
        what += "no frame made; the file is as it was";
        if (last_frame)
            what += " of 0 to " + std::to_string(*last_frame);
    } else {
        what += "holds " + frames_held_text(records_written, last_frame);
    }
    report_failure(frame_name, what.c_str());
}
