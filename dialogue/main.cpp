#include "dialogue/command_line.h"
#include "dialogue/driver.h"
#include "runtime/base/system.h"
#include "runtime/terminal/host.h"

using namespace mnk::base;
using namespace mnk::terminal;
using namespace mnk::host;
using namespace mnk::dialogue;

// The one place the program chooses its system and its host: the
// terminal, or for --batch standard input and output.
int main(int argc, char** argv) {
  UseSystem(NativeSystem);
  UseHost(TerminalHost);  // the command line's own messages go through it
  RunOptions options = ParseCommandLine(argc, argv);
  if (options.batch) UseHost(BatchHost);
  RunProgram(options);
}
