#include "runtime/terminal/host_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/run_hooks.h"
#include "runtime/terminal/host.h"
#include "runtime/terminal/host_signals.h"

namespace {
void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= size_t(n);
  }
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
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}
}  // namespace

void StartProcess() {
  KeepStandardStreamsOpen();
  InstallSignalHandlers();
  runHooks.endIfNoted = EndIfNoted;
}

void WriteStandardOutput(const char* bytes, size_t count) { WriteAll(1, bytes, count); }

void WriteStandardError(const char* bytes, size_t count) { WriteAll(2, bytes, count); }

void ExitProcess(int status) { _exit(status); }
