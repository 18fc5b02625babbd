// STUB: the console glue comes with the terminal.
#include "runtime/console.h"
TextSource ConsoleInput;
void StartConsole() {}
void ClearScreen() {}
void DiscardPendingInput(TextSource& console) { console.position = console.length; }
void CloseConsoleInput() {}
void WriteBreakMark() {}
void DiscardTypedAheadKeys() {}
