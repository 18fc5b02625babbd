// The host of a batch run (--batch): no terminal at all. The keys are the
// bytes of standard input; the screen is a line printer of 80 columns whose
// rows go to standard output, each as the cursor leaves it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/terminal/charset.h"

constexpr int BatchColumns = 80;

// What HostBatchReadKeys returns when standard input has ended.
constexpr long BatchInputEnded = -3;

// Installs the interrupt handler (SIGINT is Ctrl-Break here too). The rows
// are written in `rows` (the locale's character set); the screen's own bytes
// arrive in code page 866, one byte per cell (CellCharset).
void HostBatchStart(const TerminalCharset* rows);

// The screen's output, as the terminal's queue takes it.
char* HostBatchSpace(size_t count);
void HostBatchCommit(size_t count);
void HostBatchClear();

// One key byte, as HostReadTerminal gives them: CR, LF and CR LF are one
// CR; 03 is a break (-1, breakPending set); when timeoutMs >= 0 after an
// ESC that no "[" or "O" follows, the pause that makes it a lone Esc (0).
// BatchInputEnded at the end of standard input.
long HostBatchReadKeys(uint8_t* buffer, size_t capacity, int timeoutMs);
void HostBatchDiscardInput();

// Writes out the rows left so far (before anything that may wait).
void HostBatchFlush();

// The end: the cursor's row goes out when it holds anything, then
// everything held.
void HostBatchFinish();
