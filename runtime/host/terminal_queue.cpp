#include <poll.h>

#include <cerrno>

#include "runtime/base/elapsed_time.h"
#include "runtime/host/signals.h"
#include "runtime/host/terminal.h"
#include "runtime/terminal/host.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::terminal;

namespace mnk::host {

namespace {
char storage[TerminalQueueCapacity];
OutputBlock queue;

// The queue goes out while the program computes: once this much more is
// committed, the pending bytes are offered to the terminal without waiting.
// The wait comes only when the queue has no room for the next update.
constexpr size_t EagerWrite = 4096;
size_t offerAt = EagerWrite;  // the committed count of the next offer
// Set when the terminal took a write only in part, cleared when poll finds
// it ready: it is asked before it is offered more, never refused a write.
bool terminalFull = false;

// Bytes a handler could not write while the main flow was writing the
// queue (autowrap off, after a continue): the flush sends them first.
const char* volatile resend = nullptr;
volatile size_t resendLength = 0;

void SendResend() {
  const char* bytes = resend;
  if (!bytes) return;
  resend = nullptr;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  WriteBefore(queue.fd, bytes, resendLength, start);
}

// One write of the pending bytes, when the terminal may take it. Returns
// false when it takes nothing now.
bool OfferPending() {
  EndIfNoted();
  SendResend();
  if (BlockPending(queue) == 0) return true;
  if (terminalFull) {
    pollfd ready = {queue.fd, POLLOUT, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    terminalFull = false;  // ready, or gone: the write tells
  }
  size_t pending = BlockPending(queue);
  ssize_t n = BlockWriteOnce(queue);
  if (n < 0 && errno == EINTR) return true;
  if (n < 0 && errno == EAGAIN) {
    terminalFull = true;
    return false;
  }
  terminalFull = n > 0 && size_t(n) < pending;
  return true;
}

// Until the terminal takes more, or a signal wakes the wait (one that came
// just before the poll is in the pipe). After a Ctrl-Break only within the
// end's final wait: once it is over, what the terminal has not taken is
// given up.
void WaitUntilTerminalTakes() {
  EndIfNoted();
  int timeout = -1;
  if (const timespec* start = FinalWaitAfterInterrupt()) {
    long left = FinalWaitMs - MsSince(*start);
    if (left <= 0) {
      BlockDrop(queue);
      return;
    }
    timeout = int(left);
  }
  pollfd fds[2] = {{queue.fd, POLLOUT, 0}, {WakeUpFd(), POLLIN, 0}};
  if (poll(fds, 2, timeout) <= 0) return;
  if (fds[1].revents) DrainWakeUps();
  if (fds[0].revents) terminalFull = false;
}
}  // namespace

void StartTerminalQueue(int fd) {
  BlockStart(queue, storage, sizeof storage, fd);
  SetQueueBlock(queue);
}

// A full queue goes out whole before more is put in: a signal that comes
// while it waits then has no more than the terminal has room for left to
// write.
char* TerminalSpace(size_t count) {
  if (BlockRoom(queue) < count) FlushTerminal();
  return BlockSpace(queue);
}

void TerminalCommit(size_t count) {
  BlockCommit(queue, count);
  if (BlockHeld(queue) < offerAt) return;
  OfferPending();
  offerAt = BlockHeld(queue) + EagerWrite;
}

void FlushTerminal() {
  if (queue.fd < 0) return;
  while (BlockPending(queue) > 0 || resend)
    if (!OfferPending()) WaitUntilTerminalTakes();
  offerAt = EagerWrite;
}

void DrainTerminalQueue(const timespec& start) { BlockDrain(queue, start); }

void WriteToTerminalBefore(const char* bytes, size_t count, const timespec& start) {
  WriteBefore(queue.fd, bytes, count, start);
}

void WriteBesideQueue(const char* bytes, size_t count) {
  resendLength = count;
  resend = bytes;
  if (!queue.busy) SendResend();
}

}  // namespace mnk::host
