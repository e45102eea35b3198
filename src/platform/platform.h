// The few things that differ between the platforms the programs run on,
// behind one interface, a header a concern.  platform.cpp holds what is the
// same everywhere and includes the one file of the platform it is built
// for, which implements them all; a user includes the headers it needs.
#pragma once

#include "terminal.h"
#include "files.h"
#include "file_identity.h"
#include "file_lock.h"
#include "standard_streams.h"
#include "signals.h"
#include "threads.h"
#include "memory.h"
#include "pipes.h"
