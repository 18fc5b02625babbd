// The console: the screen on the controlling terminal, the keyboard, and
// the console input stream that the line editor fills.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/text/text_source.h"

namespace mnk::terminal {

// The console's text source; each refill is one ReadConsoleLine.
extern text::TextSource ConsoleInput;

// Start-up on the host the program chose: its character set, the console
// it opens (the terminal, or a batch run's screen of rows), the window, the
// console streams. Without a terminal the run ends with status 1 and one
// line on standard error. A batch run's input that ends ends the run
// through runHooks.endProgram (status 0 at the final wait, else 255).
void StartConsole();

// Keys typed ahead by the program itself: `bytes`, in the terminal's
// character set, are taken before any key from the host, as if typed
// before the first question. StartConsole forgets them; call it after.
void TypeAhead(std::string_view bytes);

// The question the next lines answer, in code page 866; empty for the final
// wait for Enter. A batch run whose input ends names it on standard error.
void SetConsoleQuestion(std::string_view cp866Text);

// The question set, in the terminal's character set as the screen shows it.
std::string ConsoleQuestionShown();

// Code page 866 text in the terminal's character set (a typed answer).
std::string ConsoleTextShown(std::string_view cp866Text);

// Shows bytes at the cursor, by the screen's rules (a batch run's error
// line lands there, as it does on a terminal).
void WriteAtCursor(const char* bytes, size_t count);

// The end of a screen of rows (a batch run): the cursor's row when it
// holds anything, and every row not yet written, go out. Nothing for a
// terminal run.
void FinishConsole();

// Fills the window with blanks and homes the cursor.
void ClearScreen();

// Writes out the screen updates not yet on the terminal. The console does
// so itself before every wait for a key and at the end; whatever else may
// wait (opening or reading a file that is a pipe or a slow device) calls
// this first, so the user sees the question and the echo before the wait.
void FlushConsole();

// Empties the buffered text; the next line has nothing to recall.
void DiscardPendingInput(text::TextSource& console);

// The end sequence's pieces.
void CloseConsoleInput();
void WriteBreakMark();         // "^C" CR LF at the cursor
void DiscardTypedAheadKeys();  // the keyboard buffer is emptied

}  // namespace mnk::terminal
