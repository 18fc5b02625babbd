// The export file's block of lines. [0, committed) holds whole lines,
// [0, written) of it is in the file. While the main flow writes them
// (writing), an ending signal cannot know how much a write that has just
// returned took: it only notes the end, and the flush ends the run once
// that write is counted. No line goes out twice, none half-made.
#include "runtime/text/export_file.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/base/elapsed_time.h"

namespace {
int fileFd = -1;
int firstError = 0;

constexpr size_t WriteAt = 64 * 1024;
char block[WriteAt + ExportLineMax];
std::atomic<size_t> committed{0};
std::atomic<size_t> written{0};
std::atomic<bool> writing{false};
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the last words read them in a signal handler");
size_t lineLength = 0;  // the line being made, after the committed ones

void NothingNoted() {}
void (*endIfRequested)() = NothingNoted;

// An end noted during the last write comes now, the rest left to the last
// words.
void EndIfRequested() {
  writing = false;
  endIfRequested();
  writing = true;
}

// A file that stops taking lines (a pipe nobody reads) holds up the end
// this long at most.
constexpr long LastWordsWaitMs = 1000;
}  // namespace

int OpenExportFile(const char* path) {
  do {
    fileFd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fileFd < 0 && errno == EINTR);
  return fileFd < 0 ? errno : 0;
}

bool ExportFileOpen() { return fileFd >= 0; }

void AppendToExportLine(const char* bytes, size_t count) {
  std::memcpy(block + committed + lineLength, bytes, count);
  lineLength += count;
}

void CommitExportLine() {
  AppendToExportLine("\n", 1);
  size_t whole = committed.load(std::memory_order_relaxed) + lineLength;
  committed.store(whole, std::memory_order_release);
  lineLength = 0;
  if (whole >= WriteAt) FlushExportFile();
}

void FlushExportFile() {
  if (fileFd < 0) return;
  writing = true;
  while (firstError == 0 && written < committed) {
    ssize_t n = ::write(fileFd, block + written, committed - written);
    if (n > 0)
      written += size_t(n);
    else if (n == 0 || errno != EINTR)
      firstError = n == 0 ? EIO : errno;  // the rest is dropped; the end says so
    EndIfRequested();
  }
  // Still marked as writing: an end now is noted, and comes right after.
  committed = 0;
  written = 0;
  writing = false;
  endIfRequested();
}

int ExportFileError() { return firstError; }

bool ExportFileBusy() { return writing; }

// Marked as writing from here on: a signal meanwhile is only noted, and
// nothing writes the lines again.
void ExportFileLastWords() {
  if (writing || fileFd < 0 || firstError != 0) return;
  writing = true;
  fcntl(fileFd, F_SETFL, fcntl(fileFd, F_GETFL) | O_NONBLOCK);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const timespec pause = {0, 1000000};
  while (written < committed) {
    ssize_t n = write(fileFd, block + written, committed - written);
    if (n > 0) {
      written += size_t(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN) || MsSince(start) >= LastWordsWaitMs) {
      return;
    } else if (errno == EAGAIN) {
      nanosleep(&pause, nullptr);
    }
  }
}

void SetExportEndIfRequested(void (*hook)()) { endIfRequested = hook; }
