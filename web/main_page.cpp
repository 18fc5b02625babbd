#include "dialogue/command_line.h"
#include "dialogue/driver.h"
#include "runtime/base/system.h"
#include "runtime/terminal/host.h"

using namespace mnk::base;
using namespace mnk::terminal;
using namespace mnk::host;
using namespace mnk::dialogue;

// The page's program: its terminal is the page's widget, its files
// emscripten's in memory.
int main(int argc, char** argv) {
  UseSystem(PosixSystem);
  UseHost(WebHost);  // the command line's own messages go through it too
  RunProgram(ParseCommandLine(argc, argv));
}
