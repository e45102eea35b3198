// Creating, writing and finishing frameview's picture files.
#include "output_file.h"

#include <cerrno>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace {

// Where the output goes: in place by the name given (written_in_place), or
// through a temporary file beside the file at the end of the name's links.
// Whether it is written in place.
bool choose_place(const char* name, OutputFile& file) {
    file.name = name;
    const bool in_place = written_in_place(name);
    file.final_name = in_place ? name : final_name_of(name);
    return in_place;
}

}  // namespace

bool create_output_file(const char* name, OutputFile& file) {
    FileDescriptor output = choose_place(name, file) ? FileDescriptor(open_for_writing_untruncated(name))
                                                     : file.replacement.create(file.final_name);
    file.stream.reset(output.is_open() ? stream_on_descriptor(output.get(), "wb") : nullptr);
    if (file.stream != nullptr)
        output.release();  // the stream's now
    if (file.stream == nullptr) {
        const int reason = errno;
        output.close();
        file.replacement.discard();
        report_failure(name, "cannot create", reason);
        return false;
    }
    return true;
}

bool create_output_for_program(const char* name, OutputFile& file) {
    // A FIFO is left for the program to open: opening and closing it here
    // would end its reader's input before the program writes a byte.
    if (choose_place(name, file))
        return true;
    FileDescriptor made = file.replacement.create(file.final_name);
    if (!made.is_open() || !made.close()) {
        report_failure(name, "cannot create", errno);
        file.replacement.discard();
        return false;
    }
    return true;
}

bool finish_output_of_program(OutputFile& file, bool complete) {
    if (!complete) {
        file.replacement.discard();
        return false;
    }
    if (!file.replacement.put_in_place()) {
        report_failure(file.name, "cannot replace", errno);
        return false;
    }
    return true;
}

bool write_output(OutputFile& file, const void* bytes, std::size_t size) {
    // An unbuffered stream may count bytes it failed to write: its error
    // flag says so.
    if (std::fwrite(bytes, 1, size, file.stream.get()) == size && std::ferror(file.stream.get()) == 0)
        return true;
    file.write_errno = errno != 0 ? errno : EIO;
    return false;
}

bool finish_output_file(OutputFile& file, bool encoded, const char* encoder_message) {
    // A write that failed on the way fails the file, even where the
    // encoder went on (giflib does not look at its trailer's write) and the
    // flush, with nothing left to write, succeeds.
    bool written = encoded && file.write_errno == 0;
    if (written && std::fflush(file.stream.get()) != 0) {
        file.write_errno = errno != 0 ? errno : EIO;
        written = false;
    }
    if (written && std::ferror(file.stream.get()) != 0) {
        file.write_errno = EIO;
        written = false;
    }
    const bool closed = std::fclose(file.stream.release()) == 0;
    if (written && !closed)
        file.write_errno = errno;
    if (written && closed) {
        if (file.replacement.put_in_place())
            return true;
        report_failure(file.name, "cannot replace", errno);
        return false;
    }
    // An interrupted picture is said to be so by main.
    const bool interrupted = interrupt_received() != 0;
    if (!interrupted && file.write_errno != 0)
        report_failure(file.name, "cannot write", file.write_errno);
    else if (!interrupted && encoder_message != nullptr && *encoder_message != '\0')
        report_failure(file.name, (std::string("cannot write: ") + encoder_message).c_str());
    file.replacement.discard();
    return false;
}
