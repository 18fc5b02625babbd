// The dialogue: the program's whole control flow, from the cleared screen
// to the final Enter.
#pragma once

// Start-up (handlers, arithmetic, console), then the run. Ends the process.
[[noreturn]] void RunProgram();
