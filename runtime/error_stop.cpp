#include "runtime/error_stop.h"

#include "runtime/base/code_location.h"
#include "runtime/base/run_hooks.h"
#include "runtime/numbers/arithmetic.h"
#include "runtime/terminal/console.h"
#include "runtime/terminal/host.h"
#include "runtime/text/console_output.h"

using namespace mnk::base;
using namespace mnk::numbers;
using namespace mnk::text;
using namespace mnk::terminal;

namespace mnk::runtime {

namespace {
void WriteBytesOneByOne(const char* bytes, size_t count) {
  // Unbuffered, a byte at a time; a failing write is ignored, the exit
  // status carries the code anyway.
  for (size_t i = 0; i < count; i++) HostWriteStandardOutput(bytes + i, 1);
}

[[noreturn]] void ExitNow(int status) { HostExit(status); }

EndHooks endHooks{WriteBytesOneByOne, ExitNow};

const char* endCause = nullptr;
char errorCause[ErrorMessageLength];

// breakTurnsIt: whether a break found at the close makes this end a break
// stop; not for a break stop itself, which would only write "^C" again.
[[noreturn]] void RunEndSequence(uint16_t status, bool hasLocation, uint32_t location,
                                 bool breakTurnsIt) {
  // 1. Typed text not yet read is dropped.
  CloseConsoleInput();
  // 2. Closing the output writes what a broken-off statement had formatted;
  //    a break found by that flush turns the end into a break stop, and the
  //    first entry's message is never written.
  if (CloseConsoleOutput() && breakTurnsIt) BreakStop();
  // 3. The screen's last updates go out, then the terminal's settings go
  //    back as they were (both in RestoreHost), before any message.
  RestoreHost();
  // 4. The message, on standard output, after the console is gone.
  if (hasLocation) {
    char message[ErrorMessageLength];
    FormatErrorMessage(static_cast<uint16_t>(status), location, message);
    endHooks.writeStandardOutput(message, sizeof message);
  }
  // 5. The low 8 bits are the process's exit status.
  endHooks.exitProcess(status & 0xFF);
  HostExit(status & 0xFF);
}
}  // namespace

// Every way the layers below end the run, and what they do before a wait,
// given here once.
void InstallErrorStop() {
  SetNumberStopHandler(ErrorStop);     // a fault of the arithmetic: 200, 205, 207
  runHooks.breakStop = BreakStop;      // a break found by a stream, a key read, a disk file
  runHooks.endProgram = EndProgram;    // a batch run's input ended
  runHooks.beforeWait = FlushConsole;  // the screen goes out before a wait
}

void CheckIoError() {
  if (pendingIoError != 0) [[unlikely]] {
    ErrorStop(pendingIoError, CodeLocation(__builtin_return_address(0)));
  }
}

void ErrorStop(uint16_t code, uint32_t location) {
  FormatErrorMessage(code, location, errorCause);
  errorCause[ErrorMessageLength - 3] = '\0';  // the line's text, without "!" CR LF
  endCause = errorCause;
  RunEndSequence(code, true, location, true);
}

void EndProgram(uint16_t status) {
  endCause = nullptr;
  RunEndSequence(status, false, 0, true);
}

void BreakStop() {
  endCause = "Ctrl-Break";
  breakPending = false;
  DiscardTypedAheadKeys();
  WriteBreakMark();
  RunEndSequence(255, false, 0, false);
}

void FormatErrorMessage(uint16_t code, uint32_t location, char out[ErrorMessageLength]) {
  static const char Hex[] = "0123456789ABCDEF";
  static const char Text[] = "Runtime error 000 at 0000:0000!\r\n";
  static_assert(sizeof Text - 1 == ErrorMessageLength);
  for (size_t i = 0; i < ErrorMessageLength; i++) out[i] = Text[i];
  unsigned c = code & 0xFF;
  out[14] = static_cast<char>('0' + c / 100);
  out[15] = static_cast<char>('0' + c / 10 % 10);
  out[16] = static_cast<char>('0' + c % 10);
  for (int i = 0; i < 4; i++) {
    out[21 + i] = Hex[(location >> (28 - 4 * i)) & 0xF];  // segment: high 16 bits
    out[26 + i] = Hex[(location >> (12 - 4 * i)) & 0xF];  // offset: low 16 bits
  }
}

const char* EndCause() { return endCause; }

void SetEndHooks(EndHooks hooks) { endHooks = hooks; }

EndHooks DefaultEndHooks() { return {WriteBytesOneByOne, ExitNow}; }

}  // namespace mnk::runtime
