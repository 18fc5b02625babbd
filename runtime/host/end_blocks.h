// What an end puts back and writes, on every system: the terminal while
// the program holds it and the output blocks an end drains (the
// terminal's queue, the table file, standard output). The signal handlers
// (signals.cpp) and the console's control handler (windows_break.cpp)
// end through it; the registrations of signals.h fill it.
#pragma once
#include <time.h>

#include "runtime/host/signals.h"

namespace mnk::host {

// The terminal's put-back and take-over, or nulls while it is not held.
const SignalTerminal& HeldTerminal();
void HoldTerminal(const SignalTerminal& terminal);

// A block is being written by the main flow: an end only notes itself.
bool AnyBlockBusy();
// A block that takes the file-size limit as a failure is being written.
bool SizeLimitedBlockBusy();

// The end's one final wait, started by the first that needs it: a signal
// that comes on top of an end has only what is left of it.
const timespec& EndWaitStart();

// The end's put-back: the terminal (its queue, its settings, autowrap),
// then the program's files, each finished as an end by cause.
void ReleaseAll(const char* cause);

}  // namespace mnk::host
