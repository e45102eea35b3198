// The signals this project's programs handle themselves on POSIX systems,
// named once: those that interrupt a run, and those made into write
// errors.  A child gets all of them back as the system gives them.
#pragma once

#include <signal.h>

constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNALS_MADE_ERRORS[] = {SIGPIPE, SIGXFSZ};
