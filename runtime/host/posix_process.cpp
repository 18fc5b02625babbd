// The standard streams kept open on POSIX systems (process.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/host/process.h"

namespace mnk::host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, before
// the program opens anything else: otherwise the terminal or the data file
// would take a free low number, and a closed standard output would receive
// the error line on the terminal. Writing it into /dev/null is what a closed
// standard output means: the line is dropped, the status is the code.
bool KeepStandardStreamsOpen() {
  bool outputClosed = false;
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one.
    if (fd == 1) outputClosed = true;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  return outputClosed;
}

}  // namespace mnk::host
