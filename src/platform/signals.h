// Signals: those that would hide a failure made into errors, the
// interrupts that end a run, and the files a second interrupt removes.
#pragma once

// A reader that goes away must not kill a program half done: a broken pipe
// turns into a write error that the program can look at.  A file size
// limit likewise becomes a write error that can be reported.
void ignore_signals_that_hide_failures();

// SIGINT, SIGTERM and SIGHUP set a flag, the first time, and make a wait
// for input give up with EINTR; a second one ends the program at once.  A
// signal that was ignored when the program started stays ignored.
void catch_interrupts();
int interrupt_received();  // the signal number, or 0
// Files that a second signal, which ends the program at once, removes
// first: temporary files that would otherwise be left behind.  A few at a
// time (the records' file, a lock, a copy of a piped video); `name` must
// live until it is forgotten.
void remove_file_on_interrupt(const char* name);
void forget_file_to_remove_on_interrupt(const char* name);

// Ends the program quietly, as a write to a pipe whose reader has gone
// would have, had that not been made a write error.
[[noreturn]] void end_by_broken_pipe();
// How often a wait looks again (at the interrupt flag, at another
// thread's word), in milliseconds: a wait for a child, for a FIFO's other end.
constexpr int WAIT_SLICE_MILLISECONDS = 20;

// Ends the program as `signal_number` would have, had it not been caught.
[[noreturn]] void end_by_signal(int signal_number);
// Ends the program by the interrupt it received, what it printed flushed
// first.
[[noreturn]] void end_by_interrupt();

