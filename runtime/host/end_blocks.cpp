#include "runtime/host/end_blocks.h"

#include <csignal>

#include "runtime/base/system.h"
#include "runtime/numbers/format_number.h"

using namespace mnk::base;
using namespace mnk::text;

namespace mnk::host {

namespace {
SignalTerminal terminal = {nullptr, nullptr};
OutputBlock* queueBlock = nullptr;  // the terminal's queue, drained by release
OutputBlock* endBlocks[3] = {};     // the table file, the plot file, standard output
int endBlockCount = 0;

// Set before the start it records: a handler that comes while the main flow
// sets it moves the start by a moment only.
volatile std::sig_atomic_t endWaitBegun = false;
timespec endWaitStart;
}  // namespace

const SignalTerminal& HeldTerminal() { return terminal; }
void HoldTerminal(const SignalTerminal& handlers) { terminal = handlers; }

bool AnyBlockBusy() {
  if (queueBlock && queueBlock->busy) return true;
  for (int i = 0; i < endBlockCount; i++)
    if (endBlocks[i]->busy) return true;
  return false;
}

bool SizeLimitedBlockBusy() {
  for (int i = 0; i < endBlockCount; i++)
    if (endBlocks[i]->sizeLimitFails && endBlocks[i]->busy) return true;
  return false;
}

// The clock read is async-signal-safe on every system it runs on.
const timespec& EndWaitStart() {
  if (!endWaitBegun) {
    CurrentSystem().monotonicClock(endWaitStart);
    endWaitBegun = true;
  }
  return endWaitStart;
}

void ReleaseAll(const char* cause) {
  const timespec& start = EndWaitStart();
  if (terminal.release) terminal.release(start);
  terminal = {nullptr, nullptr};
  for (int i = 0; i < endBlockCount; i++) {
    OutputBlock& block = *endBlocks[i];
    if (block.finish)
      block.finish(cause, start);
    else
      BlockDrain(block, start);
  }
}

void WriteBlockAtEnd(OutputBlock& block) {
  for (int i = 0; i < endBlockCount; i++)
    if (endBlocks[i] == &block) return;
  endBlocks[endBlockCount++] = &block;
}

void FinishBlocksAtExit(int status, const char* cause) {
  char named[sizeof "exit status " + numbers::FormatIntegerMax] = "exit status ";
  constexpr size_t At = sizeof "exit status " - 1;
  named[At + numbers::FormatInteger(status & 0xFF, named + At)] = '\0';
  if (cause == nullptr) cause = named;
  timespec now;
  CurrentSystem().monotonicClock(now);
  for (int i = 0; i < endBlockCount; i++)
    if (endBlocks[i]->finish) endBlocks[i]->finish(status == 0 ? nullptr : cause, now);
}

void SetQueueBlock(OutputBlock& queue) { queueBlock = &queue; }

}  // namespace mnk::host
