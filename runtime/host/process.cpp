#include "runtime/host/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/run_hooks.h"
#include "runtime/host/signals.h"
#include "runtime/terminal/host.h"

using namespace mnk::base;
using namespace mnk::terminal;

namespace mnk::host {

namespace {
bool standardOutputClosed = false;  // at start: /dev/null stands in for it

// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? EIO : errno;
    bytes += n;
    count -= size_t(n);
  }
  return 0;
}

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, before
// the program opens anything else: otherwise the terminal or the data file
// would take a free low number, and a closed standard output would receive
// the error line on the terminal. Writing it into /dev/null is what a closed
// standard output means: the line is dropped, the status is the code.
void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one.
    if (fd == 1) standardOutputClosed = true;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}
}  // namespace

void StartProcess() {
  KeepStandardStreamsOpen();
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

void ExitProcessAs(int status, const char* cause) {
  FinishBlocksAtExit(status, cause);
  _exit(status);
}

}  // namespace mnk::host
