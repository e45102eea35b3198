// What went wrong, on which name, and the system's reason: what the library
// gives back instead of saying it.  The program says it, in its one
// reporting place (console.h), or decides to say something else.
#pragma once

#include <optional>
#include <string>
#include <utility>

struct Failure {
    std::string name;  // the file or stream it is about, as the user named it
    std::string what;  // "cannot open", "too short: 1200 of 12214 bytes"
    int errnum = 0;    // the system's reason (errno); 0 for none
};

// A call's answer, and what went wrong on the way when something did.  The
// answer says what the caller does next (the frame ends the run, the side
// data is silence from here); the failure is only what to say about it.
// An interrupt is no failure: the run says what it left.
template <typename Answer>
struct [[nodiscard]] Result {
    Answer value{};
    std::optional<Failure> failure;

    Result() = default;
    Result(Answer answer) : value(std::move(answer)) {}  // NOLINT: an answer with nothing to say
    Result(Answer answer, std::optional<Failure> why) : value(std::move(answer)), failure(std::move(why)) {}
};
