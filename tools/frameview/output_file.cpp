// Creating, writing and finishing frameview's picture files.
#include "output_file.h"

#include <cerrno>
#include <string>

#include "console.h"

bool create_output_file(const char* name, OutputFile& file) {
    file.name = name;
    file.stream = open_file(name, "wb");
    if (file.stream == nullptr) {
        report_failure(name, "cannot create", errno);
        return false;
    }
    file.identity = identify_stream(file.stream);
    return true;
}

bool write_output(OutputFile& file, const void* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, file.stream) == size)
        return true;
    file.write_errno = errno;
    return false;
}

bool finish_output_file(OutputFile& file, bool encoded, const char* encoder_message) {
    bool written = encoded && std::fflush(file.stream) == 0;
    if (encoded && !written)
        file.write_errno = errno;
    const bool closed = std::fclose(file.stream) == 0;
    if (written && !closed)
        file.write_errno = errno;
    file.stream = nullptr;
    if (written && closed)
        return true;

    if (file.write_errno != 0)
        report_failure(file.name, "cannot write", file.write_errno);
    else if (encoder_message != nullptr && *encoder_message != '\0')
        report_failure(file.name, (std::string("cannot write: ") + encoder_message).c_str());
    // Only the regular file this run wrote goes; a device such as /dev/full
    // stays, and so does whatever the name has come to mean since.
    if (file.identity.regular && same_file(identify_file(file.name), file.identity))
        std::remove(file.name);
    return false;
}
