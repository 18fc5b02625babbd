// Every signal handler of the program, installed in one place, and the
// wake-up pipe by which a handler wakes a waiting poll. Both hosts (the
// terminal's and a batch run's) use it; only the terminal host registers a
// terminal, whose mode the ending signals and job control put back and
// take again.
#pragma once
#include <time.h>

#include "runtime/text/output_block.h"

namespace mnk::host {

// The operating system's break request (SIGTERM, SIGHUP) ends the run at
// once with status 255; every other signal that ends a process (SIGQUIT,
// SIGUSR1, SIGALRM, the real-time ones, ...) and the program's own faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) end it by that signal's
// default action. Either way the terminal is put back first and the
// committed output blocks are written as far as they are taken within the
// final wait. SIGINT is Ctrl-Break from the start: it sets breakPending
// and wakes the wait. SIGTSTP puts the terminal back and stops; SIGCONT takes it again.
// SIGPIPE is ignored.
void InstallSignalHandlers();

// Creates the wake-up pipe; 0, or the errno of the failure.
int OpenWakeUpPipe();
int WakeUpFd();  // its read end, for a poll
void DrainWakeUps();

// A write to standard error in progress: SIGXFSZ raised by it is that
// write's failure (EFBIG), ignored as its failures are, not an end of the
// run. Async-signal-safe.
void WritingStandardError(bool on);

// A batch run's waits. For standard input to have bytes (or its end) or a
// break: false when the break came. For a standard output that refused a
// write to take bytes again, or a wake-up.
bool WaitForStandardInput();
void WaitForStandardOutput();

// The terminal while the program has it. release puts it back (its queue
// first, then the settings and autowrap) within the final wait from start;
// take sets the program's mode again after a stop. Both async-signal-safe.
struct SignalTerminal {
  void (*release)(const timespec& start);
  void (*take)();
};
void HandleTerminalSignals(const SignalTerminal& terminal);

// A block drained at an end by a signal, after the terminal (the table
// file is registered before standard output).
void WriteBlockAtEnd(text::OutputBlock& block);

// The process ends without the end sequence (no terminal at start, the
// terminal gone): each block's finish that has not run runs now, the end
// named by cause, or by its status when cause is null, when that is not 0.
void FinishBlocksAtExit(int status, const char* cause = nullptr);

// The terminal's queue: an end drains it first, and while the main flow
// writes it an ending signal is only noted, to end the run once that write
// is counted.
void SetQueueBlock(text::OutputBlock& queue);

// Ends the run now if a signal noted an end while a block was written.
void EndIfNoted();

// Ctrl-Break came: from then on a wait for output has only the final
// wait. Its start once Ctrl-Break came, null before (the hosts, and the
// layers below through runHooks.finalWait).
const timespec* FinalWaitAfterInterrupt();

}  // namespace mnk::host
