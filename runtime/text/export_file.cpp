#include "runtime/text/export_file.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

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

// A regular file is written as a temporary file beside it, synced and
// renamed over it at the end; until then the old file stays as it was. One
// that cannot be replaced without losing something is written in place,
// emptied only when the first line comes.
bool regular = false;    // cut back to its whole lines when a write fails
bool replacing = false;  // written as the temporary file
bool hadOld = false;     // an old file, kept when the new table is not whole
bool inPlace = false;    // emptied at the first line
std::string finalPath, temporaryPath, directoryPath;
SignalFlag begun{0};  // a line was committed
// Open, then finishing (the end line committed), then done (closed, renamed).
enum State : int { Open, Finishing, Done };
std::atomic<int> state{Open};
std::atomic<long> rows{0};

// A rename that failed: its errno, and the note that tells it, written
// where the run ends (a handler's end too, so the texts are ready before).
int renameError = 0;
bool renameTold = false;
std::string renameNote;
constexpr int RenameErrors[] = {EACCES,  EBUSY,     EDQUOT, EEXIST,       EINVAL, EIO,
                                EISDIR,  ELOOP,     EMLINK, ENAMETOOLONG, ENOENT, ENOSPC,
                                ENOTDIR, ENOTEMPTY, EPERM,  EROFS,        EXDEV};
char renameReasons[std::size(RenameErrors)][128];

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

// The links a path may go through, as the system allows.
constexpr int LinksMax = 40;

// FILE as the shell's ">" finds it: through every symbolic link, also to a
// target that does not exist yet. Gives 0, or ELOOP for a loop of links.
int FollowLinks(const char* path, std::string& followed) {
  const System& system = CurrentSystem();
  followed = path;
  std::string target;
  for (int links = 0; system.linkTarget(followed.c_str(), target) == 0; links++) {
    if (links == LinksMax) return ELOOP;
    size_t slash = followed.find_last_of('/');
    if (target[0] == '/' || slash == std::string::npos)
      followed = target;
    else
      followed = followed.substr(0, slash + 1) + target;
  }
  return 0;
}

// The longest name in a directory.
constexpr size_t NameMax = 255;
// The temporary file's name past FILE's: ".mnk-", the process, "-", the try.
constexpr size_t TemporaryTail = sizeof ".mnk-" - 1 + 20 + 1 + 10;

// The temporary files' names for FILE's name start with this: the name,
// cut to leave room for the rest within NameMax.
std::string TemporaryPrefix(const std::string& name) {
  return "." + name.substr(0, NameMax - 1 - TemporaryTail) + ".mnk-";
}

// The process whose temporary file this name is (the prefix removed), or
// 0 for a name that is not one: digits, "-", digits.
long TemporaryOwner(const char* rest) {
  long pid = 0;
  const char* p = rest;
  for (; *p >= '0' && *p <= '9'; p++) pid = pid * 10 + (*p - '0');
  if (p == rest || *p++ != '-' || *p == '\0') return 0;
  for (; *p; p++)
    if (*p < '0' || *p > '9') return 0;
  return pid;
}

// The temporary files of earlier runs on FILE whose process is gone (one
// killed outright leaves its file): of this user, in this directory, by
// this program's name for them.
void RemoveLeftTemporaries(const std::string& directory, const std::string& prefix) {
  const System& system = CurrentSystem();
  struct Found {
    const std::string* prefix;
    std::vector<std::string> names;
  } found{&prefix, {}};
  auto take = [](void* context, const char* name) {
    Found& f = *static_cast<Found*>(context);
    if (std::strncmp(name, f.prefix->c_str(), f.prefix->size()) == 0) f.names.push_back(name);
    return true;
  };
  system.listDirectory(directory.empty() ? "." : directory.c_str(), take, &found);
  for (const std::string& name : found.names) {
    long pid = TemporaryOwner(name.c_str() + prefix.size());
    if (pid <= 0 || pid == system.processId()) continue;
    std::string path = directory + name;
    FileInfo info;
    if (system.status(path.c_str(), info) != 0 || info.kind != FileKind::Regular ||
        info.owner != system.userId())
      continue;
    if (system.probeProcess(pid) != 0 && errno == ESRCH) system.remove(path.c_str());
  }
}

// The new file takes the old one's owner, group and mode, as far as the
// system lets it; gives whether it has them all.
bool TakesOwnerAndMode(int fd, const FileInfo& old) {
  const System& system = CurrentSystem();
  FileInfo made;
  if (system.statusOf(fd, made) != 0) return false;
  if (made.owner != old.owner || made.group != old.group) system.setOwner(fd, old.owner, old.group);
  system.setMode(fd, old.mode);  // after the owner: a new owner clears the set-id bits
  return system.statusOf(fd, made) == 0 && made.owner == old.owner && made.group == old.group &&
         made.mode == old.mode;
}

int CreateTemporary(const std::string& prefix) {
  const System& system = CurrentSystem();
  for (int attempt = 0;; attempt++) {
    temporaryPath =
        directoryPath + prefix + std::to_string(system.processId()) + "-" + std::to_string(attempt);
    int fd = system.openForWriting(temporaryPath.c_str(), OpenCreate | OpenExclusive);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
}

// A regular FILE (existing: its status) or a new one, at its path through
// the links: a temporary file in its directory, with FILE's owner, group
// and mode when it exists. An old FILE that cannot be replaced so (its
// directory not writable, FILE a mount point, its owner or mode not to be
// had) is written in place; one that cannot be written is refused as its
// open would be.
int OpenBeside(const std::string& path, const FileInfo* existing) {
  const System& system = CurrentSystem();
  finalPath = path;
  size_t slash = finalPath.find_last_of('/');
  directoryPath = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string prefix = TemporaryPrefix(finalPath.substr(directoryPath.size()));
  int old = -1;
  if (existing) {
    old = system.openForWriting(finalPath.c_str(), 0);
    if (old < 0) return -1;
  }
  RemoveLeftTemporaries(directoryPath, prefix);
  FileInfo directory;
  bool mountPoint =
      existing &&
      system.status(directoryPath.empty() ? "." : directoryPath.c_str(), directory) == 0 &&
      directory.device != existing->device;
  int fd = mountPoint ? -1 : CreateTemporary(prefix);
  int error = errno;
  if (fd >= 0 && existing && !TakesOwnerAndMode(fd, *existing)) {
    system.close(fd);
    system.remove(temporaryPath.c_str());
    fd = -1;
    error = EPERM;
  }
  regular = true;
  if (fd >= 0) {
    if (old >= 0) system.close(old);
    replacing = true;
    hadOld = existing != nullptr;
    return fd;
  }
  if (old >= 0 && (mountPoint || error == EACCES || error == EPERM)) {
    inPlace = true;
    return old;
  }
  if (old >= 0) system.close(old);
  errno = error;
  return -1;
}

// The reasons' texts, for a note told from a handler.
void TakeRenameReasons() {
  for (size_t i = 0; i < std::size(RenameErrors); i++)
    std::strncpy(renameReasons[i], std::strerror(RenameErrors[i]), sizeof renameReasons[i] - 1);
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
  if (!regular) return;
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
    else if (regular)
      CommitEndLine(keptRows, failure);
  }
  if (start)
    BlockDrain(block, *start);
  else
    Flush(false);
  // A handler's drain that the file refused leaves lines behind, unnamed.
  bool whole = firstError == 0 && BlockPending(block) == 0;
  if (BlockPending(block) > 0) CutToWholeLines(PartialTail());
  state = Done;
  const System& system = CurrentSystem();
  // Replaced whole or not at all: the new table on the disk before it
  // takes FILE's name, the name on the disk after.
  if (replacing && begun && whole && system.sync(block.fd) != 0) {
    firstError = errno;
    whole = false;
  }
  system.close(block.fd);
  block.fd = -1;
  if (!replacing) return;
  if (!begun || (hadOld && !whole)) {
    system.remove(temporaryPath.c_str());  // FILE stays as it was
    return;
  }
  if (system.rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
    renameError = errno;  // the table stays whole in the temporary file
    if (start) TellExportRenameFailure();
    return;
  }
  system.syncDirectory(directoryPath.empty() ? "." : directoryPath.c_str());
}

void FinishAtSignal(const char* cause, const std::timespec& start) { Finish(cause, &start); }

void CommitLine(bool row) {
  if (firstError != 0) {  // a file that refused a line gets no later one
    lineLength = 0;
    return;
  }
  AppendToExportLine("\n", 1);
  if (inPlace && !begun)  // the table starts: the old one goes, as at the shell's ">"
    while (CurrentSystem().truncate(block.fd, 0) != 0 && errno == EINTR) {
    }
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
  regular = replacing = hadOld = inPlace = false;
  renameError = 0;
  renameTold = false;
  begun = false;
  state = Open;
  rows = 0;
}
}  // namespace

int OpenExportFile(const char* path, ExportEndLine endLineFormat) {
  constexpr unsigned Flags = OpenCreate | OpenTruncate;
  const System& system = CurrentSystem();
  StartAfresh();
  TakeRenameReasons();
  std::string followed;
  int fd = -1;
  FileInfo info;
  if (*path == '\0') {
    errno = ENOENT;  // as its open would say
  } else if (int loop = FollowLinks(path, followed); loop != 0) {
    errno = loop;
  } else if (bool exists = system.status(followed.c_str(), info) == 0; !exists && errno == ELOOP) {
    // a loop further up the path: its open says so
  } else if (bool regularFile = exists && info.kind == FileKind::Regular;
             exists && info.kind == FileKind::Fifo) {
    fd = OpenWaitingForReader(path, Flags);
  } else if (int stream = regularFile ? StandardStreamOf(info) : -1; stream >= 0) {
    fd = system.duplicate(stream);
  } else if (!exists || regularFile) {
    fd = OpenBeside(followed, exists ? &info : nullptr);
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

const char* ExportFileKeptPath() { return temporaryPath.c_str(); }

void SetExportRenameNote(std::string note) { renameNote = std::move(note); }

bool TellExportRenameFailure() {
  if (renameError == 0) return false;
  if (renameTold) return true;
  renameTold = true;
  const char* reason = "unknown error";
  for (size_t i = 0; i < std::size(RenameErrors); i++)
    if (RenameErrors[i] == renameError) reason = renameReasons[i];
  const char* parts[] = {renameNote.c_str(), reason, "\n"};
  for (const char* part : parts) {
    for (size_t left = std::strlen(part); left > 0;) {
      long n = CurrentSystem().write(2, part, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      part += n;
      left -= size_t(n);
    }
  }
  return true;
}

OutputBlock& ExportFileBlock() { return block; }

}  // namespace mnk::text
