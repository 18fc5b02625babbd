#include "runtime/text/export_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

#include "runtime/base/run_flags.h"
#include "runtime/base/run_hooks.h"

namespace {
int firstError = 0;

constexpr size_t WriteAt = 64 * 1024;
char storage[WriteAt + ExportLineMax];
OutputBlock block;
size_t lineLength = 0;  // the line being made, after the committed ones

// A FIFO's open for writing waits for a reader: it is tried without
// waiting, again every little while, so that Ctrl-Break can end the wait
// (a signal that came just before a blocking open would not).
int OpenWaitingForReader(const char* path, int flags) {
  constexpr timespec Retry = {0, 20 * 1000 * 1000};
  for (;;) {
    int fd = ::open(path, flags | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (breakPending) runHooks.breakStop();
    nanosleep(&Retry, nullptr);
  }
}
}  // namespace

int OpenExportFile(const char* path) {
  constexpr int Flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC;
  struct stat info;
  int fd;
  if (::stat(path, &info) == 0 && S_ISFIFO(info.st_mode)) {
    fd = OpenWaitingForReader(path, Flags);
  } else {
    do {
      fd = ::open(path, Flags, 0666);
    } while (fd < 0 && errno == EINTR);
  }
  BlockStart(block, storage, sizeof storage, fd);
  return fd < 0 ? errno : 0;
}

bool ExportFileOpen() { return block.fd >= 0; }

void AppendToExportLine(const char* bytes, size_t count) {
  assert(lineLength + count <= ExportLineMax);
  std::memcpy(BlockSpace(block) + lineLength, bytes, count);
  lineLength += count;
}

void CommitExportLine() {
  AppendToExportLine("\n", 1);
  BlockCommit(block, lineLength);
  lineLength = 0;
  if (BlockHeld(block) >= WriteAt) FlushExportFile(true);
}

// A reader that stopped keeps a write waiting: Ctrl-Break breaks it off
// (letBreakIn: the lines wait, and the break stop comes where the run
// stops for a break), and from then on the file has only the end's final
// wait.
void FlushExportFile(bool letBreakIn) {
  if (block.fd < 0) return;
  if (firstError != 0) BlockDrop(block);  // a file that refused a line gets no later one
  while (BlockPending(block) > 0) {
    if (const timespec* start = runHooks.finalWait()) {
      BlockDrain(block, *start);
      return;
    }
    ssize_t n = BlockWriteOnce(block);
    if (n < 0 && errno == EINTR) {
      if (letBreakIn && breakPending) return;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd ready = {block.fd, POLLOUT, 0};
      poll(&ready, 1, 100);
    } else if (n <= 0) {
      firstError = n == 0 ? EIO : errno;  // the rest was dropped; the end says so
    }
  }
}

int ExportFileError() { return firstError; }

OutputBlock& ExportFileBlock() { return block; }
