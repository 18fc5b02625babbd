// The console: the screen on the controlling terminal, the keyboard, and
// the console input stream that the line editor fills.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text/text_source.h"

// The console's text source; each refill is one ReadConsoleLine.
extern TextSource ConsoleInput;

// Start-up: the terminal, its character set, the window, Ctrl-Break
// checking, the console streams. Without a terminal the run ends with
// status 1 and one line on standard error.
void StartConsole();

// Start-up of a batch run (--batch) instead: no terminal is opened; the
// keys are standard input's bytes, the screen is 80 columns whose rows go to
// standard output, in the locale's character set. endProgram ends the run
// when the input ends (status 0 at the final wait, else 255).
void StartBatchConsole(void (*endProgram)(uint16_t status));

// The question the next lines answer, in code page 866; empty for the final
// wait for Enter. A batch run whose input ends names it on standard error.
void SetConsoleQuestion(std::string_view cp866Text);

// Shows bytes at the cursor, by the screen's rules (a batch run's error
// line lands there, as it does on a terminal).
void WriteAtCursor(const char* bytes, size_t count);

// A batch run's end: the cursor's row when it holds anything, and every
// row not yet written, go to standard output. Nothing for a terminal run.
void FinishBatchConsole();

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
