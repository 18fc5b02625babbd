// Opening and refilling a disk text.
//
// The file is opened read-only and never closed: it stays open until the
// process ends. Its buffer is allocated at the first open on a descriptor
// number and kept for the life of the process; a later open that gets the
// same number (the earlier file was closed) reuses it, so opening again and
// again does not grow the memory. A read that fails sets pendingIoError and
// ends the data, so the readers stop there.
#include "runtime/text/disk_text.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/run_flags.h"
#include "runtime/base/run_hooks.h"
#include "runtime/base/system.h"

using namespace mnk::base;

namespace mnk::text {

namespace {
std::vector<std::unique_ptr<uint8_t[]>> diskBuffers;  // by descriptor number

// The break test of a call on the file: before each refill (an endless
// file never waits, so no interruption would tell) and after each call the
// interrupt key broke off.
void TestBreak() {
  if (breakPending) runHooks.breakStop();
}

size_t RefillFromDisk(TextSource& source) {
  long count;
  runHooks.beforeWait();  // a pipe or a slow device may keep the read waiting
  TestBreak();
  for (;;) {
    count = CurrentSystem().read(source.fd, source.buffer, source.bufferSize);
    if (count >= 0 || errno != EINTR) break;
    TestBreak();  // a signal broke the wait off: was it the interrupt key?
  }
  if (count < 0) {
    pendingIoError = DosErrorCode(errno, DiskCall::Read);
    return 0;
  }
  source.data = source.buffer;
  return static_cast<size_t>(count);
}

// ENOENT names the file when its directory exists, else the path (3).
uint16_t MissingCode(const char* path) {
  std::string directory(path);
  size_t slash = directory.find_last_of('/');
  if (slash == std::string::npos) return 2;
  directory.resize(slash == 0 ? 1 : slash);
  FileInfo info;
  if (CurrentSystem().status(directory.c_str(), info) != 0 || info.kind != FileKind::Directory)
    return 3;
  return 2;
}

int OpenReadOnly(const char* path) {
  for (;;) {
    int fd = CurrentSystem().openForReading(path);
    if (fd >= 0 || errno != EINTR) return fd;
    TestBreak();
  }
}
}  // namespace

uint16_t DosErrorCode(int error, DiskCall call) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EINVAL: return 12;
    case ENODEV:
    case ENXIO: return 15;
    case EIO: return call == DiskCall::Open ? 162 : 161;
    default: return 162;
  }
}

bool SameFile(const char* a, const char* b) {
  const System& system = CurrentSystem();
  FileInfo first, second;
  return system.status(a, first) == 0 && system.status(b, second) == 0 &&
         first.device == second.device && first.inode == second.inode;
}

void OpenDiskText(TextSource& source, const char* path) {
  source = TextSource{};
  source.lineFeedEndsLine = true;
  runHooks.beforeWait();  // opening a pipe waits for its writer
  int fd = OpenReadOnly(path);
  if (fd < 0) {
    pendingIoError = errno == ENOENT ? MissingCode(path) : DosErrorCode(errno, DiskCall::Open);
    return;
  }
  // Linux opens a directory for reading; DOS denied access to it.
  FileInfo info;
  if (CurrentSystem().statusOf(fd, info) == 0 && info.kind == FileKind::Directory) {
    CurrentSystem().close(fd);
    pendingIoError = 5;
    return;
  }
  if (diskBuffers.size() <= size_t(fd)) diskBuffers.resize(size_t(fd) + 1);
  // Left uninitialised: every byte used is read into it first.
  if (!diskBuffers[fd]) diskBuffers[fd] = std::unique_ptr<uint8_t[]>(new uint8_t[DiskTextChunk]);
  source.fd = fd;
  source.buffer = diskBuffers[fd].get();
  source.bufferSize = DiskTextChunk;
  source.data = source.buffer;
  source.refill = RefillFromDisk;
}

}  // namespace mnk::text
