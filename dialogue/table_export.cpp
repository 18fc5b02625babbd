#include "dialogue/table_export.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/numbers/format_number.h"
#include "runtime/terminal/host.h"

namespace {
int tableFd = -1;

// The lines not yet in the file. [0, heldCommitted) holds whole lines,
// [0, heldWritten) of it is in the file. While the main flow writes them
// (writing), an ending signal cannot know how much a write that has just
// returned took: it only notes the end, and the flush ends the run once
// that write is counted. No line goes out twice, none half-made.
constexpr size_t WriteAt = 64 * 1024;
constexpr size_t LineMax = 1024;  // the longest line: the coefficients, 9 at most
char held[WriteAt + LineMax];
std::atomic<size_t> heldCommitted{0};
std::atomic<size_t> heldWritten{0};
std::atomic<bool> writing{false};
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the last words read them in a signal handler");
size_t lineLength = 0;  // the line being made, after the committed ones

void Append(const char* text, size_t length) {
  std::memcpy(held + heldCommitted + lineLength, text, length);
  lineLength += length;
}

void AppendText(const std::string& text) { Append(text.data(), text.size()); }

void AppendTrimmed(const char* text, size_t length) {
  while (length > 0 && *text == ' ') {  // right-aligned on the screen only
    text++;
    length--;
  }
  Append(text, length);
}

void AppendReal(Ext value) {
  char text[FormatRealMax];
  AppendTrimmed(text, FormatReal(value, 4, text));
}

// The line made is whole: from now on an ending signal writes it.
void CommitLine() {
  Append("\n", 1);
  size_t committed = heldCommitted.load(std::memory_order_relaxed) + lineLength;
  heldCommitted.store(committed, std::memory_order_release);
  lineLength = 0;
  if (committed >= WriteAt) FlushTableExport();
}

// An end noted during the last write comes now, the rest left to the
// last words.
void EndIfRequested() {
  writing = false;
  HostEndIfRequested();
  writing = true;
}

long MsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// A file that stops taking lines (a pipe nobody reads) holds up the end
// this long at most.
constexpr long LastWordsWaitMs = 1000;

bool TableBusy() { return writing; }

// Async-signal-safe: the committed lines, as far as the file takes them
// within the wait. Marked as writing from here on: a signal meanwhile is
// only noted, and nothing writes the lines again.
void WriteLastWords() {
  if (writing || tableFd < 0) return;
  writing = true;
  fcntl(tableFd, F_SETFL, fcntl(tableFd, F_GETFL) | O_NONBLOCK);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const timespec pause = {0, 1000000};
  while (heldWritten < heldCommitted) {
    ssize_t n = write(tableFd, held + heldWritten, heldCommitted - heldWritten);
    if (n > 0) {
      heldWritten += size_t(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN) || MsSince(start) >= LastWordsWaitMs) {
      return;
    } else if (errno == EAGAIN) {
      nanosleep(&pause, nullptr);
    }
  }
}
}  // namespace

int OpenTableExport(const char* path) {
  do {
    tableFd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (tableFd < 0 && errno == EINTR);
  if (tableFd < 0) return errno;
  HostSetLastWords({TableBusy, WriteLastWords});
  return 0;
}

bool TableExportOn() { return tableFd >= 0; }

void ExportCoefficients(int16_t degree, const RealVector& coeffs) {
  if (tableFd < 0) return;
  AppendText("# mnk: least-squares polynomial of degree " + std::to_string(degree));
  CommitLine();
  AppendText("# coefficients, constant term first:");
  for (int i = 0; i <= degree; i++) {
    Append(" ", 1);
    AppendReal(Real48ToExtended(coeffs[i]));
  }
  CommitLine();
  AppendText("# x\tp(x)");
  CommitLine();
}

void ExportRow(const char* x, size_t xLength, const char* p, size_t pLength) {
  AppendTrimmed(x, xLength);
  Append("\t", 1);
  AppendTrimmed(p, pLength);
  CommitLine();
}

void FlushTableExport() {
  if (tableFd < 0) return;
  writing = true;
  while (tableFd >= 0 && heldWritten < heldCommitted) {
    ssize_t n = ::write(tableFd, held + heldWritten, heldCommitted - heldWritten);
    if (n > 0)
      heldWritten += size_t(n);
    else if (n == 0 || errno != EINTR)
      break;  // a failing write drops the rest: the screen is the run's record
    EndIfRequested();
  }
  // Still marked as writing: an end now is noted, and comes right after.
  heldCommitted = 0;
  heldWritten = 0;
  writing = false;
  HostEndIfRequested();
}
