// The host of a batch run (--batch): no terminal at all. The keys are the
// bytes of standard input; the screen is a screen of rows, 80 columns,
// whose rows go to standard output, each as the cursor leaves it, in the
// locale's character set without their trailing blanks.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "runtime/base/run_flags.h"
#include "runtime/base/run_hooks.h"
#include "runtime/host/process.h"
#include "runtime/host/signals.h"
#include "runtime/terminal/charset.h"
#include "runtime/terminal/host.h"
#include "runtime/terminal/screen.h"
#include "runtime/text/output_block.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::terminal;

namespace mnk::host {

namespace {
constexpr uint8_t Esc = 0x1B;
const TerminalCharset* rowCharset = nullptr;  // the locale's
bool plainAscii = false;                      // the charset shows 20-7E as those bytes

// The rows written so far, held until a wait, a full block or the end.
constexpr size_t WriteAt = 64 * 1024;
constexpr size_t RowBytesMax = RowScreenColumns * MaxGlyphBytes + 1;
char storage[WriteAt + RowBytesMax];
OutputBlock output;

uint8_t input[64 * 1024];
size_t inputPosition = 0, inputLength = 0;
bool inputEnded = false;
uint8_t lastByte = 0;  // the last byte taken from the input

bool endingForLostOutput = false;

// The cursor's row for an end by a signal, which writes it as the end
// does: the screen's, or the row being taken while it is not yet in the
// block. A row being taken is the one TakeRow began (rowsBegun) that the
// screen has not counted yet (its rowsLeft); it is in the block once
// committed, which the block's length tells until `placed` does.
const Screen* rowScreen = nullptr;
volatile unsigned rowsBegun = 0;
const uint8_t* volatile takingCells = nullptr;
volatile size_t takingCount = 0;
constexpr size_t NotPlaced = SIZE_MAX;
volatile size_t takingAt = NotPlaced;  // where it goes in the block, once that is known
volatile sig_atomic_t placed = false;
volatile sig_atomic_t cursorRowDone = false;  // the end's cursor row is taken, or being written

// A regular file as standard output: where the run's rows began in it,
// -1 otherwise, and the bytes they have taken since.
off_t outputStart = -1;
off_t outputSent = 0;

void FindOutputStart() {
  struct stat status;
  if (fstat(1, &status) == 0 && S_ISREG(status.st_mode)) outputStart = lseek(1, 0, SEEK_CUR);
}

// The bytes out of the block after its last whole row.
size_t PartialTail() {
  size_t out = output.written.load(), i = out;
  while (i > 0 && output.bytes[i - 1] != '\n') i--;
  return out - i;
}

// A write that failed leaves whole rows only, as the table file does: the
// file is cut back to its last whole row, when the rows are the last bytes
// of the file and the descriptor's offset is theirs alone (no other writer
// moved it, no O_APPEND onto older bytes). Otherwise it is left as it is.
void CutToWholeRows(size_t tail) {
  struct stat status;
  off_t end = lseek(1, 0, SEEK_CUR);
  if (tail == 0 || outputStart < 0 || end != outputStart + outputSent) return;
  if (fstat(1, &status) != 0 || status.st_size != end) return;
  end -= off_t(tail);
  while (ftruncate(1, end) != 0 && errno == EINTR) {
  }
  lseek(1, end, SEEK_SET);
}

// A standard output that failed takes no later row; a reader that went
// away (EPIPE) ends the run at once, unless it is ending already.
bool OutputLost(bool letBreakIn) {
  int error = StandardOutputError();
  if (error == 0) return false;
  BlockDrop(output);
  if (error == EPIPE && letBreakIn && !endingForLostOutput) {
    endingForLostOutput = true;
    runHooks.endProgram(1);
  }
  return true;
}

// A break cuts a write that waits short (the reader stopped reading): the
// break stop comes first, and the end writes the rest, within the final
// wait once Ctrl-Break came (what a reader that stopped has not taken by
// then is given up). A standard output left non-blocking by whoever shares
// it is waited for.
void WriteOutput(bool letBreakIn) {
  if (BlockPending(output) > 0 && StandardOutputClosed()) NoteStandardOutputError(EBADF);
  while (!OutputLost(letBreakIn) && BlockPending(output) > 0) {
    if (const timespec* start = FinalWaitAfterInterrupt()) {
      BlockDrain(output, *start);
      if (BlockPending(output) > 0) BlockDrop(output);
      return;
    }
    size_t tail = PartialTail();
    ssize_t n = BlockWriteOnce(output);
    if (n > 0) outputSent += n;
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      NoteStandardOutputError(n == 0 ? EIO : errno);  // the rest was dropped
      CutToWholeRows(tail);
    }
    if (n < 0 && errno == EINTR && letBreakIn && breakPending) return;
    if (n < 0 && errno == EAGAIN) WaitForStandardOutput();
  }
}

// The row in the locale's character set, its trailing blanks removed, at
// start (room for RowBytesMax); returns its length. Async-signal-safe.
size_t EncodeRowAt(char* start, const uint8_t* cells, size_t count) {
  char* out = start;
  size_t i = 0;
  // Most rows are plain: they go out eight bytes at a time, the last word
  // overlapping the one before it; plain bytes are their own glyphs, so a
  // word that is not plain is taken again from its start, byte by byte.
  for (; plainAscii && count >= 8 && i < count; i += 8) {
    if (i + 8 > count) i = count - 8;
    uint64_t word;
    std::memcpy(&word, cells + i, 8);
    if (!AllPlain(word)) break;
    std::memcpy(start + i, &word, 8);
  }
  out = start + i;
  for (; i < count; i++) {
    uint8_t cell = cells[i];
    if (plainAscii && IsPlainByte(cell)) {  // most cells: the byte itself
      *out++ = char(cell);
      continue;
    }
    std::memcpy(out, rowCharset->glyph[cell], MaxGlyphBytes);
    out += rowCharset->glyphLength[cell];
  }
  while (out > start && out[-1] == ' ') out--;
  return size_t(out - start);
}

// A plain row where the charset shows 20-7E as those bytes: the row is
// its own bytes, copied eight at a time (the last word overlapping the one
// before it), its trailing blanks removed.
size_t CopyPlainRowAt(char* start, const uint8_t* bytes, size_t count) {
  if (count < 8) {
    for (size_t i = 0; i < count; i++) start[i] = char(bytes[i]);
  } else {
    for (size_t i = 0;; i += 8) {
      if (i + 8 > count) i = count - 8;
      std::memcpy(start + i, bytes + i, 8);
      if (i + 8 == count) break;
    }
  }
  while (count > 0 && start[count - 1] == ' ') count--;
  return count;
}

// The same at the end of the output.
size_t EncodeRow(const uint8_t* cells, size_t count, RowKind kind) {
  if (BlockRoom(output) < RowBytesMax) WriteOutput(false);
  if (kind == RowKind::Plain && plainAscii) return CopyPlainRowAt(BlockSpace(output), cells, count);
  return EncodeRowAt(BlockSpace(output), cells, count);
}

void BeginRow(const uint8_t* cells, size_t count) {
  takingCells = cells;
  takingCount = count;
  takingAt = NotPlaced;
  placed = false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rowsBegun = rowsBegun + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// A row goes out whole, with its LF; the cursor's row at the end only
// when it shows anything. Once standard output failed no row is kept: not
// even an end by a signal writes past the failure.
void TakeRow(const uint8_t* cells, size_t count, RowKind kind) {
  if (StandardOutputError() != 0) return;
  bool cursorRow = kind == RowKind::CursorRow;
  BeginRow(cells, count);
  size_t length = EncodeRow(cells, count, kind);
  takingAt = BlockHeld(output);  // EncodeRow's write, if any, is done
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (cursorRow && length == 0) {
    cursorRowDone = true;
    return;
  }
  BlockSpace(output)[length] = '\n';
  BlockCommit(output, length + 1);
  placed = true;
  if (cursorRow) cursorRowDone = true;
  if (BlockHeld(output) >= WriteAt) WriteOutput(true);
}

// The cursor's row at an end by a signal, unless the end took it already
// or a failure of standard output keeps every row; async-signal-safe.
bool CursorRowDue(const uint8_t*& cells, size_t& count) {
  if (rowScreen == nullptr || cursorRowDone || StandardOutputError() != 0) return false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (rowsBegun == rowScreen->rowsLeft) {
    cells = rowScreen->cells;
    count = size_t(rowScreen->rowEnd);
    return true;
  }
  // A row being taken: once in the block, the cursor's row is still blank.
  if (placed || (takingAt != NotPlaced && BlockHeld(output) != takingAt)) return false;
  cells = takingCells;
  count = takingCount;
  return true;
}

// An end by a signal (or the exit): the cursor's row when it shows
// anything, once, then the rows as far as standard output takes them
// within the final wait. A full block is emptied first; a reader too slow
// for that has its rows, not that one.
void FinishRows(const char*, const timespec& start) {
  const uint8_t* cells;
  size_t count;
  if (CursorRowDue(cells, count)) {
    cursorRowDone = true;
    if (BlockRoom(output) < RowBytesMax) {
      BlockDrain(output, start);
      if (BlockPending(output) == 0) BlockStart(output, storage, sizeof storage, 1);
    }
    if (BlockRoom(output) >= RowBytesMax) {
      size_t length = EncodeRowAt(BlockSpace(output), cells, count);
      if (length > 0) {
        BlockSpace(output)[length] = '\n';
        BlockCommit(output, length + 1);
      }
    }
  }
  if (BlockPending(output) > 0) BlockDrain(output, start);
}

bool OpenBatch(TerminalInfo& info, const TerminalCharset& charset) {
  int error = OpenWakeUpPipe();
  if (error != 0) {
    info.failure = TerminalFailure::WakeUpPipe;
    info.openError = error;
    return false;
  }
  rowCharset = &charset;
  plainAscii = ShowsAsciiAsItself(charset);
  BlockStart(output, storage, sizeof storage, 1);
  output.sizeLimitFails = true;  // the file-size limit is a write that fails
  output.finish = FinishRows;
  rowScreen = nullptr;
  rowsBegun = 0;
  cursorRowDone = false;
  WriteBlockAtEnd(output);
  FindOutputStart();
  info.columns = RowScreenColumns;
  info.rows = 25;  // scrolling is the rows going out
  info.eraseKey = 0x7F;
  return true;
}

// Refills the input; false when a break came while it waited.
bool FillInput() {
  WriteOutput(true);  // whoever feeds the keys sees the rows first
  if (!WaitForStandardInput()) return false;
  ssize_t n;
  do {
    n = read(0, input, sizeof input);
  } while (n < 0 && errno == EINTR && !breakPending);
  if (n < 0 && errno == EINTR) return false;
  inputEnded = n <= 0;  // an input that cannot be read has ended
  inputPosition = 0;
  inputLength = n > 0 ? size_t(n) : 0;
  return true;
}

// One key byte: CR, LF and CR LF are one CR; 03 is a break; when
// timeoutMs >= 0, after an ESC that no "[" or "O" follows, the pause that
// makes it a lone Esc.
long ReadKeys(uint8_t* buffer, size_t, int timeoutMs) {
  for (;;) {
    if (breakPending) return HostBreak;
    if (inputPosition == inputLength) {
      if (inputEnded) return timeoutMs >= 0 ? HostTimedOut : HostInputEnded;
      if (!FillInput()) return HostBreak;
      continue;
    }
    uint8_t byte = input[inputPosition];
    if (timeoutMs >= 0 && lastByte == Esc && byte != '[' && byte != 'O') {
      lastByte = 0;  // an ESC that starts no sequence is the Esc key
      return HostTimedOut;
    }
    inputPosition++;
    uint8_t previous = lastByte;
    lastByte = byte;
    if (byte == '\n' && previous == '\r') continue;  // CR LF is one Enter
    if (byte == 0x03) {
      breakPending = true;
      return HostBreak;
    }
    buffer[0] = byte == '\n' ? '\r' : byte;
    return 1;
  }
}

void DiscardInput() { inputPosition = inputLength; }

void Flush() { WriteOutput(true); }

void WriteAllOutput() { WriteOutput(false); }

void WatchRows(const Screen& screen) { rowScreen = &screen; }
}  // namespace

const Host BatchHost = {
    StartProcess,
    WriteBlockAtEnd,
    WriteStandardOutput,
    WriteStandardError,
    ExitProcess,
    OpenBatch,
    nullptr,
    nullptr,
    TakeRow,
    Flush,
    ReadKeys,
    DiscardInput,
    WriteAllOutput,
    WatchRows,
};

}  // namespace mnk::host
