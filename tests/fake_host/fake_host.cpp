// The scripted hosts' functions over fakeHost. The output queue behaves as the
// real one: committed updates reach `shown` when it is full, before a wait
// and at the end.
#include "tests/fake_host/fake_host.h"

#include "runtime/base/run_flags.h"
#include "runtime/terminal/terminal_sequences.h"
#include "tests/fake_host/fake_system.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::terminal;

namespace mnk::fake_host {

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
  ResetFakeSystem();
  UseHost(FakeTerminalHost);
  pendingIoError = 0;
  breakPending = false;
}

namespace {
void Start() {}

// No signal ends a scripted run: the blocks are never drained.
void WriteAtEnd(OutputBlock&) {}

void Flush() {
  fakeHost.shown.append(queue, fakeHost.queued);
  fakeHost.queued = 0;
}

char* Space(size_t count) {
  if (TerminalQueueCapacity - fakeHost.queued < count) Flush();
  return queue + fakeHost.queued;
}

void Commit(size_t count) { fakeHost.queued += count; }

bool Open(TerminalInfo& info, const TerminalCharset&) {
  info = fakeHost.terminal;
  if (fakeHost.openFails) return false;
  fakeHost.opened = true;
  fakeHost.restored = false;
  fakeHost.autowrapOff = true;
  HostWriteTerminal(FakeTerminalHost, AutowrapOffSequence, AutowrapOffLength);
  return true;
}

// A wait for keys; `atEnd` is what an untimed wait gets once they run out.
long ReadKeys(uint8_t* buffer, size_t capacity, int timeoutMs, long atEnd) {
  Flush();
  fakeHost.reads++;
  for (;;) {
    if (breakPending) return HostBreak;
    if (fakeHost.keysTaken == fakeHost.keys.size()) {
      if (timeoutMs >= 0) return HostTimedOut;
      if (atEnd == HostBreak) breakPending = true;
      return atEnd;
    }
    if (AtPause()) {
      fakeHost.keysTaken++;
      if (timeoutMs >= 0) return HostTimedOut;
      continue;  // nobody was waiting for it
    }
    if (AtInterrupt()) {
      fakeHost.keysTaken++;
      breakPending = true;
      return HostBreak;
    }
    size_t n = 0;
    while (n < capacity && fakeHost.keysTaken < fakeHost.keys.size() && !AtPause() &&
           !AtInterrupt())
      buffer[n++] = uint8_t(fakeHost.keys[fakeHost.keysTaken++]);
    return long(n);
  }
}

long ReadTerminal(uint8_t* buffer, size_t capacity, int timeoutMs) {
  return ReadKeys(buffer, capacity, timeoutMs, fakeHost.goneAfterKeys ? HostGone : HostBreak);
}

void DiscardInput() { fakeHost.keysTaken = fakeHost.keys.size(); }

void Restore() {
  Flush();
  if (fakeHost.autowrapOff) fakeHost.shown += AutowrapOnSequence;
  fakeHost.autowrapOff = false;
  fakeHost.restored = true;
}

void WriteStandardOutput(const char* bytes, size_t count) {
  fakeHost.standardOutput.append(bytes, count);
}

void WriteStandardError(const char* bytes, size_t count) {
  fakeHost.standardError.append(bytes, count);
}

void Exit(int status) { throw FakeHostExit{status}; }

// The batch host: the screen's rows are kept as they come, in cells of
// code page 866 with an LF each (the rows' encoding is the real host's
// business); the keys are the script's, each CR one Enter, and their end
// is the end of standard input.
bool OpenBatch(TerminalInfo& info, const TerminalCharset&) {
  fakeHost.batch = true;
  info = TerminalInfo{};
  return true;
}

void TakeRow(const uint8_t* cells, size_t count, RowKind) {
  fakeHost.shown.append(reinterpret_cast<const char*>(cells), count);
  fakeHost.shown += '\n';
}

long ReadBatchKeys(uint8_t* buffer, size_t capacity, int timeoutMs) {
  return ReadKeys(buffer, capacity, timeoutMs, HostInputEnded);
}

void RestoreBatch() { fakeHost.restored = true; }
}  // namespace

const Host FakeTerminalHost = {
    Start,   WriteAtEnd, WriteStandardOutput, WriteStandardError, Exit,    Open,    Space, Commit,
    nullptr, Flush,      ReadTerminal,        DiscardInput,       Restore, nullptr,
};

const Host FakeBatchHost = {
    Start,
    WriteAtEnd,
    WriteStandardOutput,
    WriteStandardError,
    Exit,
    OpenBatch,
    nullptr,
    nullptr,
    TakeRow,
    Flush,
    ReadBatchKeys,
    DiscardInput,
    RestoreBatch,
    nullptr,
};

namespace {
// A test that never resets the script still ends through the scripted host.
const bool chosen = (UseHost(FakeTerminalHost), true);
}  // namespace

}  // namespace mnk::fake_host
