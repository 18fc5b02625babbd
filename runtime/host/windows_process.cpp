// The process on Windows (process.h): the standard streams kept open and
// binary, so that no byte of theirs is translated, and the end.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/base/run_hooks.h"
#include "runtime/base/system.h"
#include "runtime/host/process.h"
#include "runtime/host/signals.h"
#include "runtime/terminal/host.h"

using namespace mnk::base;
using namespace mnk::terminal;

namespace mnk::host {

namespace {
bool standardOutputClosed = false;  // at start: NUL stands in for it

int WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    long n = CurrentSystem().write(fd, bytes, count);
    if (n <= 0) return n == 0 ? EIO : errno;
    bytes += n;
    count -= size_t(n);
  }
  return 0;
}

// A stream the parent did not give (a GUI's child, a closed handle) is
// NUL: the program's own files never take its number.
void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; fd++) {
    intptr_t handle = _get_osfhandle(fd);
    if (handle == -1 || handle == -2) {
      if (fd == 1) standardOutputClosed = true;
      int opened = _wopen(L"NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
      if (opened >= 0 && opened != fd) {
        _dup2(opened, fd);
        _close(opened);
      }
    }
    _setmode(fd, _O_BINARY);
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

void WriteStandardError(const char* bytes, size_t count) { (void)WriteAll(2, bytes, count); }

void ExitProcess(int status) { ExitProcessAs(status, nullptr); }

void ExitProcessAs(int status, const char* cause) {
  FinishBlocksAtExit(status, cause);
  _exit(status);
}

}  // namespace mnk::host
