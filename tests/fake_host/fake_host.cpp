// The host layer's functions over fakeHost. The output queue behaves as the
// real one: committed updates reach `shown` when it is full, before a wait
// and at the end.
#include "tests/fake_host/fake_host.h"

#include <cstring>

#include "runtime/base/run_flags.h"
#include "runtime/terminal/host_batch.h"
#include "runtime/terminal/terminal_sequences.h"

FakeHost fakeHost;

namespace {
char queue[TerminalQueueCapacity];

bool AtPause() {
  return fakeHost.pauseByte >= 0 &&
         uint8_t(fakeHost.keys[fakeHost.keysTaken]) == fakeHost.pauseByte;
}
bool AtInterrupt() { return fakeHost.keys[fakeHost.keysTaken] == '\x03'; }
}  // namespace

void ResetFakeHost() {
  fakeHost = FakeHost{};
  pendingIoError = 0;
  breakPending = false;
}

void InstallBreakRequestHandlers() {}

// No signal ends a scripted run: the last words are never needed.
void HostSetLastWords(LastWordsOf, LastWords) {}

void HostEndIfRequested() {}

bool HostOpenTerminal(TerminalInfo& info) {
  info = fakeHost.terminal;
  if (fakeHost.openFails) return false;
  fakeHost.opened = true;
  fakeHost.restored = false;
  return true;
}

char* HostTerminalSpace(size_t count) {
  if (TerminalQueueCapacity - fakeHost.queued < count) HostFlushTerminal();
  return queue + fakeHost.queued;
}

void HostCommitTerminal(size_t count) { fakeHost.queued += count; }

void HostFlushTerminal() {
  fakeHost.shown.append(queue, fakeHost.queued);
  fakeHost.queued = 0;
}

void HostDisableAutowrap() {
  fakeHost.autowrapOff = true;
  HostWriteTerminal(AutowrapOffSequence, sizeof AutowrapOffSequence - 1);
}

namespace {
// A wait for keys; `atEnd` is what an untimed wait gets once they run out.
long ReadKeys(uint8_t* buffer, size_t capacity, int timeoutMs, long atEnd) {
  HostFlushTerminal();
  fakeHost.reads++;
  for (;;) {
    if (breakPending) return -1;
    if (fakeHost.keysTaken == fakeHost.keys.size()) {
      if (timeoutMs >= 0) return 0;
      if (atEnd == -1) breakPending = true;
      return atEnd;
    }
    if (AtPause()) {
      fakeHost.keysTaken++;
      if (timeoutMs >= 0) return 0;
      continue;  // nobody was waiting for it
    }
    if (AtInterrupt()) {
      fakeHost.keysTaken++;
      breakPending = true;
      return -1;
    }
    size_t n = 0;
    while (n < capacity && fakeHost.keysTaken < fakeHost.keys.size() && !AtPause() &&
           !AtInterrupt())
      buffer[n++] = uint8_t(fakeHost.keys[fakeHost.keysTaken++]);
    return long(n);
  }
}
}  // namespace

long HostReadTerminal(uint8_t* buffer, size_t capacity, int timeoutMs) {
  return ReadKeys(buffer, capacity, timeoutMs, fakeHost.goneAfterKeys ? -2 : -1);
}

void HostDiscardTerminalInput() { fakeHost.keysTaken = fakeHost.keys.size(); }

void RestoreHost() {
  HostFlushTerminal();
  if (fakeHost.autowrapOff) fakeHost.shown += AutowrapOnSequence;
  fakeHost.autowrapOff = false;
  fakeHost.restored = true;
}

void KeepStandardStreamsOpen() {}

void HostWriteStandardOutput(const char* bytes, size_t count) {
  fakeHost.standardOutput.append(bytes, count);
}

void HostWriteStandardError(const char* bytes, size_t count) {
  fakeHost.standardError.append(bytes, count);
}

void HostExit(int status) { throw FakeHostExit{status}; }

// The batch host: the screen's bytes are kept as they come, in cells of
// code page 866 (the rows' encoding is the real host's business); the keys
// are the script's, each CR one Enter, and their end is the end of
// standard input.
void HostBatchStart(const TerminalCharset*) { fakeHost.batch = true; }

char* HostBatchSpace(size_t count) { return HostTerminalSpace(count); }

void HostBatchCommit(size_t count) { HostCommitTerminal(count); }

void HostBatchClear() {}

long HostBatchReadKeys(uint8_t* buffer, size_t capacity, int timeoutMs) {
  return ReadKeys(buffer, capacity, timeoutMs, BatchInputEnded);
}

void HostBatchDiscardInput() { HostDiscardTerminalInput(); }

void HostBatchFlush() { HostFlushTerminal(); }

void HostBatchFinish() {
  HostFlushTerminal();
  fakeHost.batchFinished = true;
}
