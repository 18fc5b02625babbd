// The process, the same for every host of the program: its start, its
// standard streams and its end.
#pragma once
#include <cstddef>

namespace mnk::host {

// Keeps the standard streams open, installs every signal handler, and
// lets an output block's write end the run that a signal noted meanwhile.
void StartProcess();

// Whether standard output was closed when the program started.
bool StandardOutputClosed();

// Unbuffered; a failure of standard output is noted (StandardOutputError),
// one of standard error ignored.
void WriteStandardOutput(const char* bytes, size_t count);
void WriteStandardError(const char* bytes, size_t count);

void ExitProcess(int status);
// The same end, the files' last lines naming cause ("SIGHUP").
void ExitProcessAs(int status, const char* cause);

// Each system's own: a standard stream that is closed at the start gets
// the null device, so that no file of the program takes its number. True
// when standard output was one of them.
bool KeepStandardStreamsOpen();

}  // namespace mnk::host
