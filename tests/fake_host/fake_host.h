// The scripted hosts (a terminal's and a batch run's) for the tests and
// the fuzz targets: keys come from a string, the bytes meant for the terminal
// and the standard streams are kept, and the end of the process throws
// FakeHostExit. Everything above the host layer (the console, the screen,
// the key decoder, the line editor, the end sequence) runs as in the
// program.
#pragma once
#include <cstddef>
#include <string>

#include "runtime/terminal/host.h"

namespace mnk::fake_host {

struct FakeHostExit {
  int status;
};

struct FakeHost {
  // The script, set before the run.
  terminal::TerminalInfo terminal;  // what opening the terminal reports
  bool openFails = false;           // opening fails with terminal.openError
  // The bytes the terminal sends, in order. 03 is the interrupt key, which
  // arrives as the signal, not as a byte. A byte equal to pauseByte (when
  // 0-255) is no byte: the user pauses there, so a read that waits for a
  // pause gets one.
  std::string keys;
  int pauseByte = -1;
  // When the keys run out: the terminal is gone (else the user presses
  // Ctrl-Break, since a real terminal would wait for ever).
  bool goneAfterKeys = false;

  // What happened.
  size_t keysTaken = 0;        // keys[0 .. keysTaken) have been read or dropped
  std::string shown;           // the bytes written to the terminal, in order
  std::string standardOutput;  // and to the standard streams
  std::string standardError;
  size_t queued = 0;  // committed, not yet written to the terminal
  int reads = 0;      // waits for the terminal
  bool opened = false;
  bool autowrapOff = false;  // the program's autowrap-off is in force
  bool restored = false;     // the terminal's settings were put back
  bool batch = false;        // the batch host was started
};

extern FakeHost fakeHost;

// The scripted terminal and batch run; the terminal is the host in use
// from the start.
extern const terminal::Host FakeTerminalHost;
extern const terminal::Host FakeBatchHost;

// A new script: fakeHost and the scripted system's script are reset, the
// run's flags are cleared, and the scripted terminal is the host.
void ResetFakeHost();

}  // namespace mnk::fake_host
