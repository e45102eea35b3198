// The frame file writer: the frame file, checked against the run's inputs
// and standard output, locked, then cut to length zero (or a temporary
// file beside it, put in place at the end); one frame record appended per
// frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frame_format.h"
#include "platform/file_descriptor.h"
#include "platform/failure.h"
#include "platform/file_identity.h"
#include "platform/name_lock.h"
#include "platform/replacement_file.h"
#include "run_input.h"

// How the frame file is written.  In place, it is cut to length zero when
// opened.  Through a temporary file, the records go to a file beside it,
// which replaces it only when the run ends (see FrameFileWriter::close); an
// existing file that is not a frame file is refused then, unless `force`.
// A device or a FIFO is always written in place.
struct FrameFileWay {
    bool through_temporary = false;
    bool force = false;
};

// What a reader needs to tell the frame file from a file it opens: the
// file's identity and its first bytes as written so far.  A bitmap that is
// the frame file must begin with those bytes, so only such a bitmap costs
// a look at its identity.
class FrameFileStart {
public:
    const FileIdentity& identity() const { return identity_; }
    bool begins_with(const std::uint8_t* bytes, std::size_t size) const;

private:
    friend class FrameFileWriter;
    void keep(const std::uint8_t* bytes, std::size_t size);

    FileIdentity identity_;
    BitmapBuffer bytes_{};
    std::size_t known_ = 0;
};

// Where the frame loop puts each record.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // Appends the picture block and the side block as the next record.
    // False once the records cannot be taken, with why the first time; the
    // run stops then.
    virtual Result<bool> append_frame_record(const PictureBlock& picture, const SideBlock& side) = 0;
    // The file the records go to, for a source to tell from its inputs.
    virtual const FrameFileStart& start() const = 0;
};

enum class FrameFileEnd { keep, discard };

class FrameFileWriter : public RecordWriter {
public:
    FrameFileWriter();
    ~FrameFileWriter() override;  // close(discard) if still open
    FrameFileWriter(const FrameFileWriter&) = delete;
    FrameFileWriter& operator=(const FrameFileWriter&) = delete;

    // Opens, checks, locks and truncates the frame file.  False, with
    // nothing written or cut, when the file cannot be created, is one of
    // `inputs` or standard output, or is in use by another conversion; the
    // failure says which (none when an interrupt ended a wait to open).
    Result<bool> open(const char* name, const RunInputs& inputs, FrameFileWay way = {});

    // Buffered, and written out a whole number of records at a time.
    Result<bool> append_frame_record(const PictureBlock& picture, const SideBlock& side) override;
    const FrameFileStart& start() const override { return start_; }
    // Whole records handed to the system so far.
    std::int64_t records_written() const { return records_written_; }

    // Writes out what is buffered and closes the file.  A temporary file
    // is put in place with `keep`, after a write that did not fail, and
    // removed otherwise, leaving the old file as it was.  True when every
    // record asked for was written and kept (or discarded, as asked)
    // without a failure; a failure not given back before comes with it.
    // The writer gives each failure once.
    Result<bool> close(FrameFileEnd end = FrameFileEnd::keep);

    // That the run was interrupted and what the frame file holds, of the
    // frames 0 to `last_frame` when that was given; ask after close, which
    // writes out the whole records.  A temporary file without a record is
    // not put in place: the file is then as it was.
    Failure interrupted_run(std::optional<std::int32_t> last_frame) const;

private:
    bool open_through_temporary(const RunInputs& inputs, bool force, std::optional<std::string>& refusal);
    bool open_in_place(const RunInputs& inputs);
    std::optional<std::string> refusal_of_frame_file(const FileIdentity& frame, const RunInputs& inputs) const;
    bool write_buffer();
    void fail(const char* what, int errnum = 0);
    Result<bool> answer(bool done) { return {done, std::exchange(unsaid_, std::nullopt)}; }

    // A system call per record would dominate a run; 16 records are 56 KiB.
    static constexpr std::size_t BUFFERED_RECORDS = 16;

    const char* name_ = "";
    FileDescriptor file_;
    bool through_temporary_ = false;
    // The file that replaces the frame file, when it is written through
    // one, and the old one, locked, which other conversions honour.
    ReplacementFile replacement_;
    FileDescriptor old_file_;
    std::int64_t thrown_away_ = 0;  // records of an interrupted run that would have replaced a file
    // The frame file's name, locked for the run even while no file has it,
    // so that a second run making the same new file is refused at once.
    NameLock name_lock_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t buffered_ = 0;
    bool failed_ = false;  // a failure came: the first is the one given
    std::optional<Failure> unsaid_;  // not yet given back
    std::int64_t records_written_ = 0;
    FrameFileStart start_;
};

// "frames 0 to K of 0 to N" for `records` records of the frames 0 to
// `last_frame` ("frames 0 to K" when no last frame was given, "no frame"
// for none): how every message says what a frame file holds.
std::string frames_held_text(std::int64_t records, std::optional<std::int32_t> last_frame);
