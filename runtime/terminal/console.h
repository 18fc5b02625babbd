// The console: the screen on the controlling terminal, the keyboard, and
// the console input stream that the line editor fills.
#pragma once
#include <cstdint>

#include "runtime/text/text_source.h"

// The console's text source; each refill is one ReadConsoleLine.
extern TextSource ConsoleInput;

// Start-up: the terminal, its character set, the window, Ctrl-Break
// checking, the console streams. Without a terminal the run ends with
// status 1 and one line on standard error.
void StartConsole();

// Fills the window with blanks and homes the cursor.
void ClearScreen();

// Writes out the screen updates not yet on the terminal. The console does
// so itself before every wait for a key and at the end; whatever else may
// wait (opening or reading a file that is a pipe or a slow device) calls
// this first, so the user sees the question and the echo before the wait.
void FlushConsole();

// Empties the buffered text; the next line has nothing to recall.
void DiscardPendingInput(TextSource& console);

// The end sequence's pieces.
void CloseConsoleInput();
void WriteBreakMark();         // "^C" CR LF at the cursor
void DiscardTypedAheadKeys();  // the keyboard buffer is emptied
