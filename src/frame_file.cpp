// Appending frame records through a buffer that holds a whole number of
// records, so that every write the system sees ends on a record boundary:
// whatever ends the run, even a second signal between two writes, the file
// holds whole records only.
#include "frame_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frame_file_check.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/input_file.h"
#include "platform/signals.h"

namespace {

constexpr int STDOUT_FD = 1;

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

// Why the frame file's name cannot be locked: another run has it, or its
// lock file's name is taken by something a run must not open.
std::optional<std::string> refusal_of_lock(NameLock::Outcome outcome, const std::string& final_name) {
    if (outcome == NameLock::Outcome::held_elsewhere)
        return std::string("in use by another conversion");
    if (outcome == NameLock::Outcome::refused)
        return "cannot lock: " + lock_file_name(final_name) +
               " is a link, a FIFO, a device or another user's file; remove it, or choose another folder";
    return std::nullopt;
}

}  // namespace

bool FrameFileStart::begins_with(const std::uint8_t* bytes, std::size_t size) const {
    return size <= known_ && std::memcmp(bytes, bytes_.data(), size) == 0;
}

void FrameFileStart::keep(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t taken = std::min(size, bytes_.size() - known_);
    std::memcpy(bytes_.data() + known_, bytes, taken);
    known_ += taken;
}

FrameFileWriter::FrameFileWriter() : buffer_(new std::uint8_t[BUFFERED_RECORDS * RECORD_SIZE]) {}

FrameFileWriter::~FrameFileWriter() { static_cast<void>(close(FrameFileEnd::discard)); }  // nothing kept: nothing to say

void FrameFileWriter::fail(const char* what, int errnum) {
    if (!failed_)
        unsaid_ = Failure{name_, what, errnum};
    failed_ = true;
}

// Writes the whole buffer.  A signal does not cut a write short: the run
// decides where to stop, at a record boundary.
bool FrameFileWriter::write_buffer() {
    std::size_t done = 0;
    if (!write_fully(file_.get(), buffer_.get(), buffered_, WhenInterrupted::write_on, &done)) {
        fail("cannot write", errno);
        // Part of a record may have gone in: cut back to the last whole one.
        if (done > 0)
            truncate_file(file_.get(), static_cast<std::uint64_t>(records_written_) * RECORD_SIZE);
        return false;
    }
    records_written_ += static_cast<std::int64_t>(buffered_ / RECORD_SIZE);
    buffered_ = 0;
    return true;
}

// Why the file may not be written, or nothing.  Every such case would
// destroy an input, mix the progress text into the records, or mix two runs.
std::optional<std::string> FrameFileWriter::refusal_of_frame_file(const FileIdentity& frame,
                                                                  const RunInputs& inputs) const {
    if (!(frame.regular || frame.pipe))
        return std::nullopt;  // a device such as /dev/null takes anything
    if (same_file(frame, identify_descriptor(STDOUT_FD)))
        return "is standard output, where the progress text goes";
    for (const RunInput* input : inputs)
        if (auto refusal = input->refusal(frame, name_))
            return refusal;
    return std::nullopt;
}

// Opens the old frame file, if there is one, to check it and to lock it;
// then the temporary file that will replace it.  False with `refusal` said
// or errno set.
bool FrameFileWriter::open_through_temporary(const RunInputs& inputs, bool force, std::optional<std::string>& refusal) {
    const std::string final_name = final_name_of(name_);
    if (auto lock_refusal = refusal_of_lock(name_lock_.acquire(final_name), final_name)) {
        refusal = lock_refusal;
        return false;
    }
    old_file_ = FileDescriptor(open_for_reading(final_name.c_str()));
    if (old_file_.is_open()) {
        start_.identity_ = identify_descriptor(old_file_.get());
        refusal = refusal_of_frame_file(start_.identity_, inputs);
        if (!refusal && lock_exclusively(old_file_.get()) == LockOutcome::held_elsewhere)
            refusal = "in use by another conversion";
        if (!refusal && !force)
            refusal = refusal_of_old_file(old_file_.get());
        if (refusal)
            return false;
    }
    file_ = replacement_.create(final_name);
    if (!file_.is_open())
        return false;
    // Bitmaps are told from the file being written, which is this one.
    start_.identity_ = identify_descriptor(file_.get());
    lock_exclusively(file_.get());
    if (old_file_.is_open())
        copy_permissions(old_file_.get(), file_.get());
    return true;
}

bool FrameFileWriter::open_in_place(const RunInputs& inputs) {
    if (!written_in_place(name_)) {
        const std::string final_name = final_name_of(name_);
        if (auto lock_refusal = refusal_of_lock(name_lock_.acquire(final_name), final_name)) {
            fail(lock_refusal->c_str(), 0);
            return false;
        }
    }
    // Not truncated yet: the file may turn out to be one the run must not write.
    file_ = FileDescriptor(open_for_writing_untruncated(name_));
    if (!file_.is_open()) {
        const int reason = errno;
        name_lock_.release();
        if (reason == EINTR && interrupt_received() != 0)
            return false;  // waited for a FIFO's reader; the interrupt is reported
        fail("cannot create", reason);
        return false;
    }
    start_.identity_ = identify_descriptor(file_.get());
    const FileIdentity& frame = start_.identity_;
    std::optional<std::string> refusal = refusal_of_frame_file(frame, inputs);
    if (!refusal && frame.regular && lock_exclusively(file_.get()) == LockOutcome::held_elsewhere)
        refusal = "in use by another conversion";
    if (!refusal && frame.regular && !truncate_file(file_.get()))
        refusal = std::string("cannot create: ") + std::strerror(errno);
    if (refusal) {
        fail(refusal->c_str(), 0);
        file_.close();  // nothing was written to it
        name_lock_.release();
        start_.identity_ = {};
        return false;
    }
    return true;
}

Result<bool> FrameFileWriter::open(const char* name, const RunInputs& inputs, FrameFileWay way) {
    name_ = name;
    through_temporary_ = way.through_temporary && !written_in_place(name);
    if (!through_temporary_)
        return answer(open_in_place(inputs));
    std::optional<std::string> refusal;
    if (open_through_temporary(inputs, way.force, refusal))
        return answer(true);
    fail(refusal ? refusal->c_str() : "cannot create", refusal ? 0 : errno);
    old_file_.close();
    replacement_.discard();
    name_lock_.release();
    start_.identity_ = {};
    return answer(false);
}

Result<bool> FrameFileWriter::append_frame_record(const PictureBlock& picture, const SideBlock& side) {
    if (failed_)
        return answer(false);
    std::uint8_t* record = buffer_.get() + buffered_;
    std::memcpy(record, picture.data(), picture.size());
    std::memcpy(record + SIDE_DATA_OFFSET, side.data(), side.size());
    buffered_ += RECORD_SIZE;
    if (start_.known_ < start_.bytes_.size())
        start_.keep(record, RECORD_SIZE);
    return answer(buffered_ < BUFFERED_RECORDS * RECORD_SIZE || write_buffer());
}

Result<bool> FrameFileWriter::close(FrameFileEnd end) {
    if (!file_.is_open())
        return answer(!failed_);
    if (!failed_ && end == FrameFileEnd::keep)
        write_buffer();
    if (!file_.close())
        fail("cannot close", errno);
    if (through_temporary_) {
        // Nothing to put there: an interrupt before the first record keeps the old file.
        const bool nothing_made = records_written_ == 0 && interrupt_received() != 0;
        // An interrupted run never replaces a file that was there: the
        // user's older frame file is worth more than a part of this one.
        const bool replaces_on_interrupt = old_file_.is_open() && interrupt_received() != 0;
        if (replaces_on_interrupt && end == FrameFileEnd::keep)
            thrown_away_ = records_written_;
        const bool keep = end == FrameFileEnd::keep && !failed_ && !nothing_made && !replaces_on_interrupt;
        // Windows renames nothing over a file that is open.
        old_file_.close();
        if (!keep) {
            replacement_.discard();
            records_written_ = 0;
        } else if (!replacement_.put_in_place()) {
            if (errno == EEXIST)
                fail("was made or replaced by another program during the run; left as it is, "
                     "and this run's frames discarded");
            else
                fail("cannot replace", errno);
            records_written_ = 0;
        }
    }
    name_lock_.release();
    return answer(!failed_);
}

Failure FrameFileWriter::interrupted_run(std::optional<std::int32_t> last_frame) const {
    std::string what = "interrupted: ";
    if (thrown_away_ > 0) {
        what += "the file is as it was; " + frames_held_text(thrown_away_, last_frame) + " made and thrown away";
    } else if (records_written_ == 0 && through_temporary_) {
        what += last_frame ? "no frame of 0 to " + std::to_string(*last_frame) + " made" : std::string("no frame made");
        what += "; the file is as it was";
    } else {
        what += "holds " + frames_held_text(records_written_, last_frame);
    }
    return {name_, what, 0};
}

std::string frames_held_text(std::int64_t records, std::optional<std::int32_t> last_frame) {
    std::string text = records == 0 ? std::string("no frame") : "frames 0 to " + std::to_string(records - 1);
    if (last_frame)
        text += " of 0 to " + std::to_string(*last_frame);
    return text;
}
