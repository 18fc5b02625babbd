// The terminal host's two halves: its mode (terminal.cpp) and its
// output queue (terminal_queue.cpp). Only they include this.
#pragma once
#include <time.h>

#include <cstddef>

namespace mnk::host {

// The queue, on the terminal opened non-blocking: no write waits except in
// a poll that lets the break requests in. Screen updates collect in one
// output block and go to the terminal in large writes: when it is full,
// before every wait for a key and at the end, and wherever else the
// program may wait. What has been committed counts as shown: an end by a
// signal writes it out first.
void StartTerminalQueue(int fd);
char* TerminalSpace(size_t count);
void TerminalCommit(size_t count);
void FlushTerminal();

// Async-signal-safe: the committed updates, as far as the terminal takes
// them before start + the final wait; nothing while the main flow writes.
void DrainTerminalQueue(const timespec& start);

// Async-signal-safe: bytes straight to the terminal, as far as it takes
// them before start + the final wait (the sequences that put it back).
void WriteToTerminalBefore(const char* bytes, size_t count, const timespec& start);

// Async-signal-safe: bytes for the terminal after a continue: at once, or,
// while the main flow is inside a write of the queue, by the flush before
// its next write.
void WriteBesideQueue(const char* bytes, size_t count);

}  // namespace mnk::host
