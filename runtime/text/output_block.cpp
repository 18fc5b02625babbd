#include "runtime/text/output_block.h"

#include <cerrno>

#include "runtime/base/elapsed_time.h"
#include "runtime/base/run_hooks.h"
#include "runtime/base/system.h"

using namespace mnk::base;

namespace mnk::text {

namespace {
// Within busy: the block starts again once everything is out.
void RewindIfWritten(OutputBlock& block) {
  if (block.written.load() != block.committed.load()) return;
  block.committed = 0;
  block.written = 0;
}

void EndBusy(OutputBlock& block) {
  block.busy = false;
  runHooks.endIfNoted();
}

// Async-signal-safe: waits for the descriptor to take more; false once the
// wait that began at start is over.
bool WaitBefore(int fd, const std::timespec& start) {
  long left = FinalWaitMs - MsSince(start);
  if (left <= 0) return false;
  int n = CurrentSystem().waitWritable(fd, int(left));
  return n > 0 || (n < 0 && errno == EINTR);
}
}  // namespace

void BlockStart(OutputBlock& block, char* bytes, size_t capacity, int fd) {
  block.bytes = bytes;
  block.capacity = capacity;
  block.fd = fd;
  block.committed = 0;
  block.written = 0;
  block.busy = false;
}

long BlockWriteOnce(OutputBlock& block) {
  block.busy = true;
  size_t done = block.written, held = block.committed;
  long n = held > done ? CurrentSystem().write(block.fd, block.bytes + done, held - done) : 0;
  int error = errno;
  if (n > 0)
    block.written = done + size_t(n);
  else if (held > done && (n == 0 || (error != EINTR && error != EAGAIN)))
    block.written = held;  // the descriptor is gone or refused: the rest is dropped
  RewindIfWritten(block);
  EndBusy(block);
  errno = error;
  return n;
}

void BlockDrop(OutputBlock& block) {
  block.busy = true;
  block.written = block.committed.load();
  RewindIfWritten(block);
  EndBusy(block);
}

void BlockDrain(OutputBlock& block, const std::timespec& start) {
  if (block.fd < 0 || block.busy) return;
  block.busy = true;
  size_t done = block.written, held = block.committed;
  block.written = done + WriteBefore(block.fd, block.bytes + done, held - done, start);
  block.busy = false;
}

size_t WriteBefore(int fd, const char* bytes, size_t count, const std::timespec& start) {
  const System& system = CurrentSystem();
  bool blocking = system.setNonBlocking(fd, true) == 0;
  size_t taken = 0;
  while (taken < count) {
    long n = system.write(fd, bytes + taken, count - taken);
    if (n > 0)
      taken += size_t(n);
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      break;  // the descriptor is gone
    else if (errno == EAGAIN && !WaitBefore(fd, start))
      break;  // it did not catch up in time
  }
  if (blocking) system.setNonBlocking(fd, false);
  return taken;
}

}  // namespace mnk::text
