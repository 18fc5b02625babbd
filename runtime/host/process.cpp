// The process on every system (process.h): its start, the standard
// streams' writes and its end. What a system does to keep the standard
// streams open is its own (posix_process.cpp, windows_process.cpp).
#include "runtime/host/process.h"

#include <cerrno>
#include <cstdlib>

#include "runtime/base/run_hooks.h"
#include "runtime/base/system.h"
#include "runtime/host/signals.h"
#include "runtime/terminal/host.h"

using namespace mnk::base;
using namespace mnk::terminal;

namespace mnk::host {

namespace {
bool standardOutputClosed = false;  // at start: the null device stands in for it

// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    long n = CurrentSystem().write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? EIO : errno;
    bytes += n;
    count -= size_t(n);
  }
  return 0;
}
}  // namespace

void StartProcess() {
  standardOutputClosed = KeepStandardStreamsOpen();
  InstallSignalHandlers();
  runHooks.endIfNoted = EndIfNoted;
  runHooks.finalWait = FinalWaitAfterInterrupt;
}

bool StandardOutputClosed() { return standardOutputClosed; }

void WriteStandardOutput(const char* bytes, size_t count) {
  if (count == 0) return;
  int error = standardOutputClosed ? EBADF : WriteAll(1, bytes, count);
  if (error != 0) NoteStandardOutputError(error);
}

// Standard error held to the file-size limit (a regular file) refuses the
// line as any failure of it: the line is lost, the run goes on.
void WriteStandardError(const char* bytes, size_t count) {
  WritingStandardError(true);
  (void)WriteAll(2, bytes, count);
  WritingStandardError(false);
}

void ExitProcess(int status) { ExitProcessAs(status, nullptr); }

// No exit handlers and no stream buffers: every file was finished above.
void ExitProcessAs(int status, const char* cause) {
  FinishBlocksAtExit(status, cause);
  std::_Exit(status);
}

}  // namespace mnk::host
