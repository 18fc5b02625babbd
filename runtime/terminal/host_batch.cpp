// The batch run's host: standard input and output in large blocks, and the
// interrupt key's signal. Nothing here touches a terminal.
#include "runtime/terminal/host_batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/base/run_flags.h"
#include "runtime/terminal/host.h"
#include "runtime/base/elapsed_time.h"

namespace {
constexpr uint8_t Esc = 0x1B;
const TerminalCharset* rowCharset = nullptr;
bool plainAscii = false;  // the charset shows 20-7E as those bytes

// The cursor's row: code page 866 bytes, blank where nothing was written.
uint8_t cells[BatchColumns];
int column = 0;
int rowEnd = 0;  // cells at and past it are blank

// The rows written so far, held until a wait, a full block or the end.
// [0, outputLength) holds whole rows, [0, outputWritten) of it is out.
// While the main flow writes them (writingOutput), an ending signal cannot
// know how much a write that has just returned took: it only notes the end,
// and the write ends the run once it is counted. No row goes out twice, none
// half-made.
constexpr size_t OutputBlock = 64 * 1024;
char output[OutputBlock + BatchColumns * MaxGlyphBytes + 1];
std::atomic<size_t> outputLength{0};
std::atomic<size_t> outputWritten{0};
std::atomic<bool> writingOutput{false};
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the last words read them in a signal handler");

size_t Held() { return outputLength.load(std::memory_order_relaxed); }

// The bytes past the rows held are one more whole row from now on.
void CommitRow(size_t length) { outputLength.store(Held() + length, std::memory_order_release); }

// The screen's updates land here before they are taken apart.
char space[TerminalQueueCapacity];

uint8_t input[64 * 1024];
size_t inputPosition = 0, inputLength = 0;
bool inputEnded = false;
uint8_t lastByte = 0;  // the last byte taken from the input
int wakePipe[2] = {-1, -1};

void OnInterrupt(int) {
  int saved = errno;
  breakPending = true;
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "", 1);
  errno = saved;
}

// A break cuts a write that waits short (the reader stopped reading): the
// break stop comes first, and the end writes the rest. An end noted during
// a write comes once that write is counted, the rest left to the last words.
void WriteOutput(bool letBreakIn) {
  writingOutput = true;
  for (;;) {
    size_t done = outputWritten, held = Held();
    if (done == held) break;
    ssize_t n = write(1, output + done, held - done);
    if (n > 0) {
      outputWritten = done + size_t(n);
    } else if (n == 0 || errno != EINTR) {  // the reader is gone: the rest is dropped
      outputWritten = held;
      break;
    } else if (letBreakIn && breakPending) {
      break;
    }
    writingOutput = false;
    HostEndIfRequested();
    writingOutput = true;
  }
  if (outputWritten == Held()) {  // still marked as writing: nothing is said twice
    outputLength = 0;
    outputWritten = 0;
  }
  writingOutput = false;
  HostEndIfRequested();
}

bool OutputBusy() { return writingOutput; }

constexpr long LastRowsWaitMs = 1000;  // a reader that stopped holds up the end this long

bool WaitForOutput(const timespec& start) {
  long left = LastRowsWaitMs - MsSince(start);
  pollfd ready = {1, POLLOUT, 0};
  return left > 0 && poll(&ready, 1, int(left)) != 0;
}

// Async-signal-safe: the rows held, as far as standard output takes them
// within the wait. Marked as writing from here on: a signal meanwhile is
// only noted, and nothing writes the rows again. Standard output's flags
// are shared with whoever else holds it, so they are put back.
void WriteLastRows() {
  if (writingOutput) return;
  writingOutput = true;
  int flags = fcntl(1, F_GETFL);
  if (flags >= 0) fcntl(1, F_SETFL, flags | O_NONBLOCK);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (outputWritten < Held()) {
    ssize_t n = write(1, output + outputWritten, Held() - outputWritten);
    if (n > 0)
      outputWritten += size_t(n);
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      break;
    else if (errno == EAGAIN && !WaitForOutput(start))
      break;
  }
  if (flags >= 0) fcntl(1, F_SETFL, flags);
}

// The row in the locale's character set, its trailing blanks removed, at
// the end of the output; returns its length.
size_t EncodeRow() {
  if (sizeof output - Held() < BatchColumns * MaxGlyphBytes + 1) WriteOutput(false);
  char* start = output + Held();
  char* out = start;
  for (int i = 0; i < rowEnd; i++) {
    uint8_t cell = cells[i];
    if (plainAscii && cell - 0x20u < 0x5Fu) {  // most cells: the byte itself
      *out++ = char(cell);
      continue;
    }
    std::memcpy(out, rowCharset->glyph[cell], MaxGlyphBytes);
    out += rowCharset->glyphLength[cell];
  }
  while (out > start && out[-1] == ' ') out--;
  return size_t(out - start);
}

void EmitRow() {
  size_t length = EncodeRow();
  output[Held() + length] = '\n';
  CommitRow(length + 1);
  std::memset(cells, ' ', size_t(rowEnd));
  rowEnd = 0;
  if (Held() >= OutputBlock) WriteOutput(true);
}

void TakeScreenByte(uint8_t byte) {
  switch (byte) {
    case 0x07: return;  // the beep has no picture
    case 0x08:
      if (column > 0) column--;
      return;
    case 0x0D: column = 0; return;
    case 0x0A: EmitRow(); return;  // down only: the column stays
  }
  if (column >= BatchColumns) return;  // the screen wraps before this
  cells[column++] = byte;
  if (column > rowEnd) rowEnd = column;
}

// Waits for standard input or a break; false when the break came.
bool WaitForInput() {
#if defined(__EMSCRIPTEN__)
  return !breakPending;  // node's streams have no poll: the read waits
#endif
  pollfd fds[2] = {{0, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  for (;;) {
    if (breakPending) return false;
    int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[0].revents) return true;
    char drain[16];
    while (read(wakePipe[0], drain, sizeof drain) > 0) {
    }
  }
}

// Refills the input; false when a break came while it waited.
bool FillInput() {
  HostBatchFlush();  // whoever feeds the keys sees the rows first
  if (!WaitForInput()) return false;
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
}  // namespace

void HostBatchStart(const TerminalCharset* rows) {
  rowCharset = rows;
  plainAscii = true;
  for (int b = 0x20; b < 0x7F; b++)
    if (rows->glyphLength[b] != 1 || uint8_t(rows->glyph[b][0]) != b) plainAscii = false;
  std::memset(cells, ' ', sizeof cells);
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaction(SIGINT, &action, nullptr);  // no SA_RESTART: a wait ends at once
  HostSetLastWords(LastWordsOf::StandardOutput, {OutputBusy, WriteLastRows});
}

namespace {
// A blank cursor row's update is put straight after the rows held: a plain
// row (bytes 20-7E, then CR LF) is then already in place as its output row.
bool updateInOutput = false;

// Whether all eight bytes are 20-7E: below 80, +60 sets the top bit
// exactly from 20 on and +01 exactly at 7F; a top bit set fails anyway.
bool AllPlain(uint64_t word) {
  constexpr uint64_t Ones = 0x0101010101010101, Tops = 0x8080808080808080;
  return ((word | ~(word + 0x60 * Ones) | (word + Ones)) & Tops) == 0;
}

bool IsPlainRowText(const char* text, size_t length) {
  size_t i = 0;
  for (uint64_t word; i + 8 <= length; i += 8) {
    std::memcpy(&word, text + i, 8);
    if (!AllPlain(word)) return false;
  }
  for (; i < length; i++)
    if (uint8_t(text[i]) - 0x20u >= 0x5Fu) return false;
  return true;
}

// The update at the output's end as its row, when it is a plain row: the
// cells would be its bytes, CR goes home and LF sends the row out.
bool TakePlainRow(size_t count) {
  char* row = output + Held();
  if (count < 2 || row[count - 2] != '\r' || row[count - 1] != '\n') return false;
  size_t text = count - 2;
  if (text > BatchColumns || !IsPlainRowText(row, text)) return false;
  while (text > 0 && row[text - 1] == ' ') text--;
  row[text] = '\n';
  CommitRow(text + 1);
  if (Held() >= OutputBlock) WriteOutput(true);
  return true;
}
}  // namespace

char* HostBatchSpace(size_t count) {
  updateInOutput = plainAscii && column == 0 && rowEnd == 0 && count <= sizeof output - Held();
  return updateInOutput ? output + Held() : space;
}

void HostBatchCommit(size_t count) {
  if (updateInOutput) {
    updateInOutput = false;
    if (TakePlainRow(count)) return;
    std::memcpy(space, output + Held(), count);  // the rows made below write there
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(space);
  for (size_t i = 0; i < count;) {
    // The bytes between controls fill cells; the screen has wrapped them
    // before the right column.
    size_t run = 0;
    while (i + run < count && bytes[i + run] > 0x0D && column + int(run) < BatchColumns) run++;
    if (run == 0) {
      TakeScreenByte(bytes[i++]);
      continue;
    }
    std::memcpy(cells + column, bytes + i, run);
    column += int(run);
    if (column > rowEnd) rowEnd = column;
    i += run;
  }
}

void HostBatchClear() {
  // Only the start clears, before anything is shown: a blank row, home.
  std::memset(cells, ' ', sizeof cells);
  column = rowEnd = 0;
}

long HostBatchReadKeys(uint8_t* buffer, size_t, int timeoutMs) {
  for (;;) {
    if (breakPending) return -1;
    if (inputPosition == inputLength) {
      if (inputEnded) return timeoutMs >= 0 ? 0 : BatchInputEnded;
      if (!FillInput()) return -1;
      continue;
    }
    uint8_t byte = input[inputPosition];
    if (timeoutMs >= 0 && lastByte == Esc && byte != '[' && byte != 'O') {
      lastByte = 0;  // an ESC that starts no sequence is the Esc key
      return 0;
    }
    inputPosition++;
    uint8_t previous = lastByte;
    lastByte = byte;
    if (byte == '\n' && previous == '\r') continue;  // CR LF is one Enter
    if (byte == 0x03) {
      breakPending = true;
      return -1;
    }
    buffer[0] = byte == '\n' ? '\r' : byte;
    return 1;
  }
}

void HostBatchDiscardInput() { inputPosition = inputLength; }

void HostBatchFlush() { WriteOutput(true); }

void HostBatchFinish() {
  if (EncodeRow() > 0) EmitRow();
  WriteOutput(false);
}
