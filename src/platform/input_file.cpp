// One read at a time, so that the run decides what a short read, the end
// and an interrupted wait mean, rather than a library that retries.
#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files.h"
#include "signals.h"

namespace {

// One read into `bytes`: the count, or 0 with `state` saying why not.
std::size_t read_once(int fd, std::uint8_t* bytes, std::size_t size, InputState& state, int& error) {
    for (;;) {
        const long long got = read_some(fd, bytes, size);
        if (got > 0)
            return static_cast<std::size_t>(got);
        if (got == 0) {
            // Zero bytes is the end of the input, not an error. The state has to leave open here,
            // since the loops in read_fully and byte_waiting go on for as long as it is open.
            state = InputState::ended;
        } else if (errno == EINTR) {
            // The handler sets the flag before the read returns EINTR, so a zero flag means some
            // other signal woke the wait and the read is simply repeated.
            if (interrupt_received() == 0)
                continue;  // a signal that is not ours to act on
            state = InputState::interrupted;
        } else {
            state = InputState::failed;
            error = errno;
        }
        return 0;
    }
}

bool refill(InputFile& in) {
    if (in.state != InputState::open)
        return false;
    // This overwrites the buffer, so it may run only once next has reached end. A read that brings
    // nothing leaves both at 0, and put_back_byte then has nothing to step back over.
    in.next = 0;
    in.end = read_once(in.fd, in.buffer, sizeof in.buffer, in.state, in.error);
    return in.end > 0;
}

}  // namespace

InputState read_fully(int fd, std::uint8_t* bytes, std::size_t size, std::size_t& got, int& error) {
    InputState state = InputState::open;
    got = 0;
    // A short read just goes round again: for size 10, a read of 4 and then the end give got 4 and
    // the state ended. A size of 0 returns open without reading.
    while (got < size && state == InputState::open)
        got += read_once(fd, bytes + got, size - got, state, error);
    return state;
}

void start_input(InputFile& in, int fd) {
    in.fd = fd;
    in.next = in.end = 0;
    // A negative descriptor makes an input that has already ended, so taking from it gives -1 with
    // no read tried.
    in.state = fd >= 0 ? InputState::open : InputState::ended;
    in.error = 0;
}

bool byte_waiting(InputFile& in) { return in.next < in.end || refill(in); }

int take_byte(InputFile& in) { return byte_waiting(in) ? in.buffer[in.next++] : -1; }

void put_back_byte(InputFile& in) {
    if (in.next > 0)
        --in.next;
}

std::size_t take_bytes(InputFile& in, std::uint8_t* bytes, std::size_t size) {
    std::size_t got = 0;
    while (got < size && byte_waiting(in)) {
        // With 100 bytes wanted and 30 left in the buffer, 30 are copied, byte_waiting refills,
        // and the next round asks for the other 70.
        const std::size_t piece = std::min(size - got, in.end - in.next);
        std::memcpy(bytes + got, in.buffer + in.next, piece);
        in.next += piece;
        got += piece;
    }
    return got;
}

bool write_fully(int fd, const void* bytes, std::size_t size, WhenInterrupted when, std::size_t* done) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    std::size_t written = 0;
    bool whole = true;
    while (written < size) {
        // Tested before each write, so a signal that arrived between two writes also stops a
        // caller that gives up.
        if (when == WhenInterrupted::give_up && interrupt_received() != 0) {
            errno = EINTR;
            whole = false;
            break;
        }
        const long long wrote = write_some(fd, next + written, size - written);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write that moves nothing sets no errno, so one is supplied; trying again could
            // loop for ever.
            if (wrote == 0)
                errno = ENOSPC;
            whole = false;
            break;
        }
        written += static_cast<std::size_t>(wrote);
    }
    // Set on failure too, so the caller can tell how much of a record went out.
    if (done != nullptr)
        *done = written;
    return whole;
}
