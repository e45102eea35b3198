// The platform hooks: the interrupt flag, which is the same everywhere,
// then the platform-specific parts, each in a file of its own.
#include "input_file.h"  // INPUT_BUFFER_SIZE
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t received_interrupt = 0;
bool closed_at_start[3] = {false, false, false};
constexpr int FILES_TO_REMOVE = 4;
const char* volatile files_to_remove[FILES_TO_REMOVE] = {};

// Removes a file in a signal handler, with nothing but a system call.
void remove_file_now(const char* name);

extern "C" void on_interrupt(int signal_number) {
    if (received_interrupt != 0) {  // a second signal: the user means it
        for (int i = 0; i < FILES_TO_REMOVE; ++i)
            if (files_to_remove[i] != nullptr)
                remove_file_now(files_to_remove[i]);
        end_by_signal(signal_number);
    }
    received_interrupt = signal_number;
}

}  // namespace

int interrupt_received() { return received_interrupt; }

bool standard_stream_was_closed(int fd) { return fd >= 0 && fd <= 2 && closed_at_start[fd]; }

void remove_file_on_interrupt(const char* name) {
    for (int i = 0; i < FILES_TO_REMOVE; ++i)
        if (files_to_remove[i] == nullptr) {
            files_to_remove[i] = name;
            return;
        }
}

void forget_file_to_remove_on_interrupt(const char* name) {
    for (int i = 0; i < FILES_TO_REMOVE; ++i)
        if (files_to_remove[i] == name)
            files_to_remove[i] = nullptr;
}

void end_by_interrupt() {
    std::fflush(stdout);
    end_by_signal(interrupt_received());
}

#ifdef _WIN32
#include "platform_windows.inc"
#else
#include "platform_posix.inc"
#endif
