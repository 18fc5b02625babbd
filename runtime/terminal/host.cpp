/*
 * Holds the process's one chosen host and its first standard output error.
 */
#include "runtime/terminal/host.h"

namespace mnk::terminal {

namespace {
const Host* current = nullptr;
int standardOutputError = 0;
}  // namespace

// Keeps only the address, so the table must outlive every CurrentHost call.
void UseHost(const Host& host) { current = &host; }

const Host& CurrentHost() { return *current; }

void NoteStandardOutputError(int error) {
  // Later errors are dropped: EBADF, then EPIPE, leaves EBADF.
  if (standardOutputError == 0) standardOutputError = error;
}

int StandardOutputError() { return standardOutputError; }

}  // namespace mnk::terminal
