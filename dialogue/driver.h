// The dialogue: the program's whole control flow, from the cleared screen
// to the final Enter.
#pragma once

#include "dialogue/command_line.h"

// Start-up (handlers, arithmetic, console), then the run. Ends the process.
// The default options are the program's run, unchanged.
[[noreturn]] void RunProgram(const RunOptions& options = {});
