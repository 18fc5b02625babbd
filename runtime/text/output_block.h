// An output block: whole records (screen updates, batch rows, table lines)
// held for one file descriptor and written out by the main flow, or, when
// a signal ends the run, by its handler within the final wait. The
// terminal's queue, a batch run's standard output and the table file are
// each one.
//
// Why a handler may write it. [0, committed) holds whole records and
// [0, written) of it is out. Only the main flow places bytes (and the table
// file's own finish, once, at the end), past `committed`, and publishes
// them with one release store, so a handler never sees part of a record.
// What a handler cannot know is how much a write that has just returned
// took: while the main flow is inside a write (busy), a handler that ends
// the run only notes the end, and the main flow calls runHooks.endIfNoted
// as soon as that write is counted. A handler that writes the block marks
// it busy meanwhile, and counts every byte it wrote. So no byte goes out
// twice and none of a record still being made.
#pragma once
#include <atomic>
#include <cstddef>
#include <ctime>

#include "runtime/base/run_flags.h"

namespace mnk::text {

// The end (a break request, an ending signal, Ctrl-Break) lets each
// descriptor take its last bytes for this long at most: one that reads at
// all has them at once, one that is behind catches up, one that stopped
// reading must not hold up the end.
constexpr long FinalWaitMs = 1000;

struct OutputBlock {
  char* bytes = nullptr;
  size_t capacity = 0;
  int fd = -1;
  std::atomic<size_t> committed{0};
  std::atomic<size_t> written{0};
  base::SignalFlag busy{0};
  // What an end by a signal does with the block instead of draining it
  // (the table file also writes its end line and takes its place); cause
  // names the signal. Async-signal-safe.
  void (*finish)(const char* cause, const std::timespec& start) = nullptr;
  // A file whose writes meet the file-size limit: SIGXFSZ raised by them
  // is the write's EFBIG, not an ending signal.
  bool sizeLimitFails = false;
  static_assert(std::atomic<size_t>::is_always_lock_free, "a signal handler reads them");
};

// The storage and the descriptor; the block holds nothing yet.
void BlockStart(OutputBlock& block, char* bytes, size_t capacity, int fd);

inline size_t BlockHeld(const OutputBlock& block) {
  return block.committed.load(std::memory_order_relaxed);
}
inline size_t BlockRoom(const OutputBlock& block) { return block.capacity - BlockHeld(block); }
inline size_t BlockPending(const OutputBlock& block) {
  return BlockHeld(block) - block.written.load(std::memory_order_relaxed);
}

// Where the next record is placed: right after the committed ones.
inline char* BlockSpace(OutputBlock& block) { return block.bytes + BlockHeld(block); }

// The count bytes placed at BlockSpace are one more whole record.
inline void BlockCommit(OutputBlock& block, size_t count) {
  block.committed.store(BlockHeld(block) + count, std::memory_order_release);
}

// The main flow's one write of the pending bytes. A descriptor that fails
// (other than EINTR and EAGAIN) or takes nothing drops the rest. Once all
// is out the block starts again from its beginning; then an end noted
// meanwhile comes. Returns what write returned, errno as it left it.
long BlockWriteOnce(OutputBlock& block);

// Drops what is pending, as a write that failed does.
void BlockDrop(OutputBlock& block);

// Async-signal-safe: the committed bytes not yet out, as far as the
// descriptor takes them before start + FinalWaitMs; nothing while the main
// flow is inside a write.
void BlockDrain(OutputBlock& block, const std::timespec& start);

// Async-signal-safe: bytes straight to fd, as far as it takes them before
// start + FinalWaitMs, without waiting on it otherwise (its flags are put
// back). Returns the count it took.
size_t WriteBefore(int fd, const char* bytes, size_t count, const std::timespec& start);

}  // namespace mnk::text
