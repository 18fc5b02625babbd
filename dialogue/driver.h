// The dialogue: the program's whole control flow, from the cleared screen
// to the final Enter.
#pragma once

#include "dialogue/command_line.h"

namespace mnk::dialogue {

// Start-up on the host chosen by UseHost (its signal handlers, the
// arithmetic, the console), then the run. Ends the process. The default
// options are the run without arguments: the dialogue on the terminal.
[[noreturn]] void RunProgram(const RunOptions& options = {});

}  // namespace mnk::dialogue
