// The break and the break request on Windows, behind the same interface
// as the POSIX signal handlers (signals.h). The console's control handler
// runs on a thread of its own: Ctrl-C and Ctrl-Break set breakPending and
// wake the waits; closing the window, logoff and shutdown end the run as
// SIGHUP and SIGTERM end it on POSIX (status 255), with the main thread
// held still meanwhile, as a signal holds it. The handler's thread starts
// with the x87 at 53-bit precision: nothing here does extended arithmetic.
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/base/run_flags.h"
#include "runtime/host/end_blocks.h"
#include "runtime/host/signals.h"

using namespace mnk::base;
using namespace mnk::text;

namespace mnk::host {

namespace {
HANDLE wakeEvent = nullptr;
HANDLE mainThread = nullptr;

const char* volatile breakRequested = nullptr;  // its cause, noted
volatile bool interrupted = false;

[[noreturn]] void EndForBreakRequest(const char* cause) {
  ReleaseAll(cause);
  _exit(255);
}

// The window closed is the terminal that went away (SIGHUP's name on
// POSIX); logoff and shutdown are the system's break request (SIGTERM's).
const char* CauseOf(DWORD event) { return event == CTRL_CLOSE_EVENT ? "SIGHUP" : "SIGTERM"; }

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    breakPending = true;
    interrupted = true;
    SetEvent(wakeEvent);
    return TRUE;
  }
  // The main thread stands still, as under a signal, while the end is
  // decided; a block it is writing lets the write end the run instead.
  SuspendThread(mainThread);
  const char* cause = CauseOf(event);
  if (!AnyBlockBusy()) EndForBreakRequest(cause);
  breakRequested = cause;
  SetEvent(wakeEvent);
  ResumeThread(mainThread);
  Sleep(INFINITE);  // returning would end the process before the run ends it
  return TRUE;
}

bool IsPipe(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_PIPE; }
bool IsConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode);
}
}  // namespace

void InstallSignalHandlers() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  OpenWakeUpPipe();
  SetConsoleCtrlHandler(OnControl, TRUE);
}

int OpenWakeUpPipe() {
  if (wakeEvent) return 0;
  wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return wakeEvent ? 0 : ENOMEM;
}

int WakeUpFd() { return -1; }  // the waits here take the event

void DrainWakeUps() { ResetEvent(wakeEvent); }

// A pipe cannot be waited for: its bytes are looked for every 10 ms, so a
// break ends the wait at once and the bytes are taken within a moment. A
// console is waited for with the event; a disk file is always ready.
bool WaitForStandardInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  bool pipe = IsPipe(input), console = !pipe && IsConsole(input);
  for (;;) {
    if (breakPending) return false;
    if (pipe) {
      DWORD available = 0;
      if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) || available > 0)
        return true;  // bytes, or the writer gone: the read tells which
      if (WaitForSingleObject(wakeEvent, 10) == WAIT_OBJECT_0) DrainWakeUps();
    } else if (console) {
      HANDLE both[2] = {input, wakeEvent};
      DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
      if (which == WAIT_OBJECT_0 + 1)
        DrainWakeUps();
      else
        return true;
    } else {
      return true;
    }
  }
}

void WaitForStandardOutput() {
  if (WaitForSingleObject(wakeEvent, 10) == WAIT_OBJECT_0) DrainWakeUps();
}

// No job control here: a console program is never stopped.
void HandleTerminalSignals(const SignalTerminal& handlers) { HoldTerminal(handlers); }

// No signal here tells of the file-size limit: nothing to note.
void WritingStandardError(bool) {}

void EndIfNoted() {
  if (breakRequested) EndForBreakRequest(breakRequested);
}

const timespec* FinalWaitAfterInterrupt() { return interrupted ? &EndWaitStart() : nullptr; }

}  // namespace mnk::host
