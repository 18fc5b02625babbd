#include "dialogue/command_line.h"
#include "dialogue/driver.h"
#include "runtime/terminal/host.h"

using namespace mnk::terminal;
using namespace mnk::host;
using namespace mnk::dialogue;

// The page's program: its terminal is the page's widget.
int main(int argc, char** argv) {
  UseHost(WebHost);  // the command line's own messages go through it too
  RunProgram(ParseCommandLine(argc, argv));
}
