#include "runtime/text/export_file.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/base/run_flags.h"
#include "runtime/base/run_hooks.h"
#include "runtime/base/system.h"

using namespace mnk::base;

namespace mnk::text {

namespace {
int firstError = 0;
// After the first write the file refused: the rows it kept, and the reason,
// for its end line.
long keptRows = 0;
// The reason of the first refused write, for the end line: the system's
// text, copied (a later message may reuse the system's buffer).
char failure[128] = "";

constexpr size_t WriteAt = 64 * 1024;
// Room for the line being made and for the end line after it.
char storage[WriteAt + 2 * ExportLineMax];
OutputBlock block;
size_t lineLength = 0;  // the line being made, after the committed ones
ExportEndLine endLine = nullptr;

// Which lines are rows, by their number (lines counts those committed): a
// bit for each of the last lines, as many as the block can hold, so that a
// write the file refused tells the rows it kept.
std::bitset<sizeof storage> rowLines;
long lines = 0;

// A regular file is written as a temporary file beside it and renamed over
// it at the end; until then the old file stays as it was.
bool replacing = false;
std::string finalPath, temporaryPath;
SignalFlag begun{0};  // a line was committed
// Open, then finishing (the end line committed), then done (closed, renamed).
enum State : int { Open, Finishing, Done };
std::atomic<int> state{Open};
std::atomic<long> rows{0};

// A FIFO's open for writing waits for a reader: it is tried without
// waiting, again every little while, so that Ctrl-Break can end the wait
// (a signal that came just before a blocking open would not).
int OpenWaitingForReader(const char* path, unsigned how) {
  const System& system = CurrentSystem();
  for (;;) {
    int fd = system.openForWriting(path, how | OpenNonBlocking);
    if (fd >= 0) {
      system.setNonBlocking(fd, false);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (breakPending) runHooks.breakStop();
    system.sleepMs(20);
  }
}

// The file given as standard output or standard error (/dev/stdout) is
// written where it is, through that stream's own descriptor: a file renamed
// over it would not be theirs, and a descriptor of its own would write at
// its own offset, over the stream's lines (the error line) or under them.
// Gives the stream's descriptor, or -1.
int StandardStreamOf(const FileInfo& file) {
  FileInfo stream;
  for (int fd = 1; fd <= 2; fd++)
    if (CurrentSystem().statusOf(fd, stream) == 0 && stream.device == file.device &&
        stream.inode == file.inode)
      return fd;
  return -1;
}

// The temporary file in FILE's directory (a symbolic link's target is
// replaced, not the link), with FILE's permissions when it exists; a FILE
// that cannot be written is refused as its open would be.
int OpenBeside(const char* path, const FileInfo* existing) {
  const System& system = CurrentSystem();
  if (!existing || system.resolvePath(path, finalPath) != 0) finalPath = path;
  if (existing) {
    int probe = system.openForWriting(finalPath.c_str(), 0);
    if (probe < 0) return -1;
    system.close(probe);
  }
  size_t slash = finalPath.find_last_of('/');
  std::string directory = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string name = finalPath.substr(directory.size());
  int fd;
  for (int attempt = 0;; attempt++) {
    temporaryPath = directory + "." + name + ".mnk-" + std::to_string(system.processId()) + "-" +
                    std::to_string(attempt);
    fd = system.openForWriting(temporaryPath.c_str(), OpenCreate | OpenExclusive);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) break;
  }
  if (fd >= 0 && existing) system.setMode(fd, existing->mode);
  replacing = fd >= 0;
  return fd;
}

// Async-signal-safe from here to FinishAtSignal, but for RowsIn and Flush
// (the main flow's).

// The bytes out of the block after its last whole line.
size_t PartialTail() {
  size_t out = block.written.load(), i = out;
  while (i > 0 && block.bytes[i - 1] != '\n') i--;
  return out - i;
}

// A regular file keeps whole lines only: it is cut back to the last one.
void CutToWholeLines(size_t tail) {
  if (!replacing) return;
  const System& system = CurrentSystem();
  int64_t end = system.seek(block.fd, 0, SeekFrom::Current);
  if (end < 0) return;
  end -= int64_t(tail);
  while (system.truncate(block.fd, end) != 0 && errno == EINTR) {
  }
  system.seek(block.fd, end, SeekFrom::Start);
}

// One more line committed, a row or not.
void CountLine(bool row) {
  rowLines[size_t(lines) % rowLines.size()] = row;
  lines++;
}

// The end line for count rows and cause, as the next line.
void CommitEndLine(long count, const char* cause) {
  char line[ExportLineMax];
  size_t length = endLine(line, count, cause);
  if (BlockRoom(block) < length) return;
  char* space = BlockSpace(block);  // over a line still being made: it is not kept
  for (size_t i = 0; i < length; i++) space[i] = line[i];
  BlockCommit(block, length);
  CountLine(false);
}

// The rows among the whole lines in [from, to) of the block's bytes, the
// last lines committed.
long RowsIn(size_t from, size_t to) {
  long count = 0;
  for (long line = lines - long(std::count(block.bytes + from, block.bytes + to, '\n'));
       line < lines; line++)
    count += rowLines[size_t(line) % rowLines.size()];
  return count;
}

// A reader that stopped keeps a write waiting: Ctrl-Break breaks it off
// (letBreakIn: the lines wait, and the break stop comes where the run
// stops for a break), and from then on the file has only the end's final
// wait. A regular file that refuses a write is cut back to its last whole
// line.
void Flush(bool letBreakIn) {
  if (block.fd < 0) return;
  while (BlockPending(block) > 0) {
    if (const std::timespec* start = runHooks.finalWait()) {
      BlockDrain(block, *start);
      return;
    }
    size_t tail = PartialTail();
    size_t from = block.written - tail, held = BlockHeld(block);
    long n = BlockWriteOnce(block);
    if (n < 0 && errno == EINTR) {
      if (letBreakIn && breakPending) return;
    } else if (n < 0 && errno == EAGAIN) {
      CurrentSystem().waitWritable(block.fd, 100);
    } else if (n <= 0) {
      // The rest was dropped (its bytes stay in the storage); the end line
      // counts the rows before it.
      if (firstError == 0) {
        firstError = n == 0 ? EIO : errno;
        std::strncpy(failure, std::strerror(firstError), sizeof failure - 1);
        keptRows = rows - RowsIn(from, held);
      }
      CutToWholeLines(tail);
    }
  }
}

// start: within the final wait from start (a signal's end); null: the main
// flow's end, whose writes wait as long as the reader takes (until a break).
void Finish(const char* cause, const std::timespec* start) {
  if (block.fd < 0 || state == Done) return;
  // A signal's end that comes while the main flow finishes completes it.
  // A file that refused a write and was cut back to its whole lines says
  // where it stopped and why, if it takes that line.
  if (state.exchange(Finishing) == Open && begun) {
    if (firstError == 0)
      CommitEndLine(rows.load(), cause);
    else if (replacing)
      CommitEndLine(keptRows, failure);
  }
  if (start)
    BlockDrain(block, *start);
  else
    Flush(false);
  if (BlockPending(block) > 0) CutToWholeLines(PartialTail());
  state = Done;
  const System& system = CurrentSystem();
  system.close(block.fd);
  block.fd = -1;
  if (!replacing) return;
  if (begun)
    system.rename(temporaryPath.c_str(), finalPath.c_str());
  else
    system.remove(temporaryPath.c_str());  // no table was made: FILE stays as it was
}

void FinishAtSignal(const char* cause, const std::timespec& start) { Finish(cause, &start); }

void CommitLine(bool row) {
  if (firstError != 0) {  // a file that refused a line gets no later one
    lineLength = 0;
    return;
  }
  AppendToExportLine("\n", 1);
  BlockCommit(block, lineLength);
  CountLine(row);
  begun = true;
  lineLength = 0;
  if (BlockHeld(block) >= WriteAt) Flush(true);
}

// A file opened anew starts from nothing (the tests open many).
void StartAfresh() {
  firstError = 0;
  keptRows = 0;
  failure[0] = '\0';
  lineLength = 0;
  lines = 0;
  replacing = false;
  begun = false;
  state = Open;
  rows = 0;
}
}  // namespace

int OpenExportFile(const char* path, ExportEndLine endLineFormat) {
  constexpr unsigned Flags = OpenCreate | OpenTruncate;
  const System& system = CurrentSystem();
  StartAfresh();
  FileInfo info;
  bool exists = system.status(path, info) == 0;
  bool regular = exists && info.kind == FileKind::Regular;
  int fd;
  if (exists && info.kind == FileKind::Fifo) {
    fd = OpenWaitingForReader(path, Flags);
  } else if (int stream = regular ? StandardStreamOf(info) : -1; stream >= 0) {
    fd = system.duplicate(stream);
  } else if (!exists || regular) {
    fd = OpenBeside(path, exists ? &info : nullptr);
  } else {
    do {
      fd = system.openForWriting(path, Flags);
    } while (fd < 0 && errno == EINTR);
  }
  int error = errno;
  BlockStart(block, storage, sizeof storage, fd);
  endLine = endLineFormat;
  block.finish = FinishAtSignal;
  block.sizeLimitFails = true;
  return fd < 0 ? error : 0;
}

bool ExportFileOpen() { return block.fd >= 0; }

void AppendToExportLine(const char* bytes, size_t count) {
  assert(lineLength + count <= ExportLineMax);
  std::memcpy(BlockSpace(block) + lineLength, bytes, count);
  lineLength += count;
}

void CommitExportLine() { CommitLine(false); }

void CommitExportRow() {
  rows++;
  CommitLine(true);
}

void FlushExportFileBeforeWait() { Flush(true); }

void FlushExportFileAtEnd() { Flush(false); }

void FinishExportFile(const char* cause) { Finish(cause, nullptr); }

int ExportFileError() { return firstError; }

OutputBlock& ExportFileBlock() { return block; }

}  // namespace mnk::text
