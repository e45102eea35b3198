// Reading an input through the platform's own read: whole frames, side
// data and stream headers, with a signal that interrupts a wait for input
// told apart from the end of the input and from a failure; and its
// counterpart for writing everything.
#pragma once

#include <cstddef>
#include <cstdint>

// Buffer of an input that is read in small pieces for a whole run (side
// data, a stream of frames): a system call per frame would dominate.
constexpr std::size_t INPUT_BUFFER_SIZE = 64 * 1024;

enum class InputState {
    open,         // more may come
    ended,        // the input has no more bytes
    failed,       // a read failed; InputFile::error says why
    interrupted,  // a signal came while the run waited for input
};

// Reads until `size` bytes are in `bytes` or the input ends, fails or is
// interrupted; `got` is how many arrived.  Returns open when all arrived.
InputState read_fully(int fd, std::uint8_t* bytes, std::size_t size, std::size_t& got, int& error);

// Whether a write that a signal cuts short is taken up again: a frame
// file's records must stay whole; a write to a program that does not read
// must not keep the run from stopping.
enum class WhenInterrupted { write_on, give_up };

// Writes all `size` bytes.  False with errno set when the file refuses
// them, or when the run was interrupted and `when` says to give up.
bool write_fully(int fd, const void* bytes, std::size_t size, WhenInterrupted when, std::size_t* done = nullptr);

// A buffered input with one owner.  Bytes are taken from the buffer, which
// is refilled with one read whenever it runs dry, so a pipe's bytes are
// used as soon as they arrive.
struct InputFile {
    int fd = -1;
    std::uint8_t buffer[INPUT_BUFFER_SIZE];
    std::size_t next = 0;  // first byte in the buffer not yet taken
    std::size_t end = 0;
    InputState state = InputState::open;
    int error = 0;  // errno of a failed read
};

void start_input(InputFile& in, int fd);

// Whether a byte is there to be taken, waiting for one if need be.
bool byte_waiting(InputFile& in);

// The next byte, or -1 once the input has none (in.state says why).
int take_byte(InputFile& in);
// Puts the byte just taken back, to be taken again.
void put_back_byte(InputFile& in);

// Takes up to `size` bytes; fewer only when the input ends, fails or is
// interrupted first (in.state says which).
std::size_t take_bytes(InputFile& in, std::uint8_t* bytes, std::size_t size);
