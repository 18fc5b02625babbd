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
constexpr size_t WriteAt = 64 * 1024;
// Open, then finishing (the end line committed), then done (closed, renamed).
enum State : int { Open, Finishing, Done };
}  // namespace

// One file's lines and state; the run has one for each kind of file.
struct ExportFile {
  int firstError = 0;
  // After the first write the file refused: the rows it kept, and the
  // reason, for its end line: the system's text, copied (a later message
  // may reuse the system's buffer).
  long keptRows = 0;
  char failure[128] = "";

  // Room for the line being made and for the end line after it.
  char storage[WriteAt + 2 * ExportLineMax];
  OutputBlock block;
  size_t lineLength = 0;  // the line being made, after the committed ones
  ExportEndLine endLine = nullptr;
  ExportLinesAtEnd linesAtEnd = nullptr;
  // While a signal's end makes the lines made at the end: the start of its
  // final wait, within which a full block is drained.
  const std::timespec* endStart = nullptr;
  bool linesAtEndMade = false;
  bool overfull = false;  // the reader left a full block: later lines are dropped

  // Which lines are rows, by their number (lines counts those committed):
  // a bit for each of the last lines, as many as the block can hold, so
  // that a write the file refused tells the rows it kept.
  std::bitset<sizeof storage> rowLines;
  long lines = 0;

  // A regular file is written as a temporary file beside it, synced and
  // renamed over it at the end; until then the old file stays as it was.
  // One that cannot be replaced without losing something is written in
  // place, emptied only when the first line comes.
  bool regular = false;    // cut back to its whole lines when a write fails
  bool replacing = false;  // written as the temporary file
  bool hadOld = false;     // an old file, kept when the new one is not whole
  bool inPlace = false;    // emptied at the first line
  std::string finalPath, temporaryPath, directoryPath;
  SignalFlag begun{0};  // a line was committed
  std::atomic<int> state{Open};
  std::atomic<long> rows{0};

  // A rename that failed: its errno, and the note that tells it, written
  // where the run ends (a handler's end too, so the texts are ready before).
  int renameError = 0;
  bool renameTold = false;
  std::string renameNote;
};

namespace {
// The files, each made once for the run's life: a signal's end finishes
// them by their block's finish, which names its file by its place here.
constexpr int FilesMax = 2;
ExportFile files[FilesMax];
int filesMade = 0;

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

int CreateTemporary(ExportFile& f, const std::string& prefix) {
  const System& system = CurrentSystem();
  for (int attempt = 0;; attempt++) {
    f.temporaryPath = f.directoryPath + prefix + std::to_string(system.processId()) + "-" +
                      std::to_string(attempt);
    int fd = system.openForWriting(f.temporaryPath.c_str(), OpenCreate | OpenExclusive);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
}

// A regular FILE (existing: its status) or a new one, at its path through
// the links: a temporary file in its directory, with FILE's owner, group
// and mode when it exists. An old FILE that cannot be replaced so (its
// directory not writable, FILE a mount point, its owner or mode not to be
// had) is written in place; one that cannot be written is refused as its
// open would be.
int OpenBeside(ExportFile& f, const std::string& path, const FileInfo* existing) {
  const System& system = CurrentSystem();
  f.finalPath = path;
  size_t slash = f.finalPath.find_last_of('/');
  f.directoryPath = slash == std::string::npos ? "" : f.finalPath.substr(0, slash + 1);
  std::string prefix = TemporaryPrefix(f.finalPath.substr(f.directoryPath.size()));
  int old = -1;
  if (existing) {
    old = system.openForWriting(f.finalPath.c_str(), 0);
    if (old < 0) return -1;
  }
  RemoveLeftTemporaries(f.directoryPath, prefix);
  FileInfo directory;
  bool mountPoint =
      existing &&
      system.status(f.directoryPath.empty() ? "." : f.directoryPath.c_str(), directory) == 0 &&
      directory.device != existing->device;
  int fd = mountPoint ? -1 : CreateTemporary(f, prefix);
  int error = errno;
  if (fd >= 0 && existing && !TakesOwnerAndMode(fd, *existing)) {
    system.close(fd);
    system.remove(f.temporaryPath.c_str());
    fd = -1;
    error = EPERM;
  }
  f.regular = true;
  if (fd >= 0) {
    if (old >= 0) system.close(old);
    f.replacing = true;
    f.hadOld = existing != nullptr;
    return fd;
  }
  if (old >= 0 && (mountPoint || error == EACCES || error == EPERM)) {
    f.inPlace = true;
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
size_t PartialTail(ExportFile& f) {
  size_t out = f.block.written.load(), i = out;
  while (i > 0 && f.block.bytes[i - 1] != '\n') i--;
  return out - i;
}

// A regular file keeps whole lines only: it is cut back to the last one.
void CutToWholeLines(ExportFile& f, size_t tail) {
  if (!f.regular) return;
  const System& system = CurrentSystem();
  int64_t end = system.seek(f.block.fd, 0, SeekFrom::Current);
  if (end < 0) return;
  end -= int64_t(tail);
  while (system.truncate(f.block.fd, end) != 0 && errno == EINTR) {
  }
  system.seek(f.block.fd, end, SeekFrom::Start);
}

// One more line committed, a row or not.
void CountLine(ExportFile& f, bool row) {
  f.rowLines[size_t(f.lines) % f.rowLines.size()] = row;
  f.lines++;
}

// The end line for count rows and cause, as the next line.
void CommitEndLine(ExportFile& f, long count, const char* cause) {
  char line[ExportLineMax];
  size_t length = f.endLine(line, count, cause);
  if (BlockRoom(f.block) < length) return;
  char* space = BlockSpace(f.block);  // over a line still being made: it is not kept
  for (size_t i = 0; i < length; i++) space[i] = line[i];
  BlockCommit(f.block, length);
  CountLine(f, false);
}

// The rows among the whole lines in [from, to) of the block's bytes, the
// last lines committed.
long RowsIn(ExportFile& f, size_t from, size_t to) {
  long count = 0;
  for (long line = f.lines - long(std::count(f.block.bytes + from, f.block.bytes + to, '\n'));
       line < f.lines; line++)
    count += f.rowLines[size_t(line) % f.rowLines.size()];
  return count;
}

// A reader that stopped keeps a write waiting: Ctrl-Break breaks it off
// (letBreakIn: the lines wait, and the break stop comes where the run
// stops for a break), and from then on the file has only the end's final
// wait. A regular file that refuses a write is cut back to its last whole
// line.
void Flush(ExportFile& f, bool letBreakIn) {
  OutputBlock& block = f.block;
  if (block.fd < 0) return;
  while (BlockPending(block) > 0) {
    if (const std::timespec* start = runHooks.finalWait()) {
      BlockDrain(block, *start);
      return;
    }
    size_t tail = PartialTail(f);
    size_t from = block.written - tail, held = BlockHeld(block);
    long n = BlockWriteOnce(block);
    if (n < 0 && errno == EINTR) {
      if (letBreakIn && breakPending) return;
    } else if (n < 0 && errno == EAGAIN) {
      CurrentSystem().waitWritable(block.fd, 100);
    } else if (n <= 0) {
      // The rest was dropped (its bytes stay in the storage); the end line
      // counts the rows before it.
      if (f.firstError == 0) {
        f.firstError = n == 0 ? EIO : errno;
        std::strncpy(f.failure, std::strerror(f.firstError), sizeof f.failure - 1);
        f.keptRows = f.rows - RowsIn(f, from, held);
      }
      CutToWholeLines(f, tail);
    }
  }
}

// A full block while a signal's end makes the lines made at the end: out
// within its final wait, and the block starts again once all is out.
void DrainAtEnd(ExportFile& f) {
  OutputBlock& block = f.block;
  BlockDrain(block, *f.endStart);
  if (!block.busy && block.written.load() == block.committed.load()) {
    block.committed = 0;
    block.written = 0;
  }
}

// The lines of a file made at its end (null for none), on every way out.
void MakeLinesAtEnd(ExportFile& f, const char* cause, const std::timespec* start) {
  if (!f.linesAtEnd) return;
  f.endStart = start;
  f.linesAtEnd(cause);
  f.endStart = nullptr;
  f.linesAtEndMade = true;
}

// start: within the final wait from start (a signal's end); null: the main
// flow's end, whose writes wait as long as the reader takes (until a break).
void Finish(ExportFile& f, const char* cause, const std::timespec* start) {
  OutputBlock& block = f.block;
  if (block.fd < 0 || f.state == Done) return;
  // A signal's end that comes while the main flow finishes completes it.
  // A file that refused a write and was cut back to its whole lines says
  // where it stopped and why, if it takes that line.
  if (f.state.exchange(Finishing) == Open) {
    MakeLinesAtEnd(f, cause, start);
    if (f.begun) {
      if (f.firstError == 0)
        CommitEndLine(f, f.rows.load(), cause);
      else if (f.regular)
        CommitEndLine(f, f.keptRows, f.failure);
    }
  }
  if (start)
    BlockDrain(block, *start);
  else
    Flush(f, false);
  // A handler's drain that the file refused leaves lines behind, unnamed;
  // so does a signal that came while the lines made at the end were made.
  bool whole = f.firstError == 0 && BlockPending(block) == 0 && !f.overfull &&
               (!f.linesAtEnd || f.linesAtEndMade);
  if (BlockPending(block) > 0) CutToWholeLines(f, PartialTail(f));
  f.state = Done;
  const System& system = CurrentSystem();
  // Replaced whole or not at all: the new file on the disk before it
  // takes FILE's name, the name on the disk after.
  if (f.replacing && f.begun && whole && system.sync(block.fd) != 0) {
    f.firstError = errno;
    whole = false;
  }
  // A file made at its end is one document: cut back to its whole lines
  // it is still no document, so none is left (one written in place,
  // whose directory may not let it go, is emptied).
  bool dropped = f.begun && !whole && f.linesAtEnd;
  if (dropped && f.inPlace)
    while (system.truncate(block.fd, 0) != 0 && errno == EINTR) {
    }
  system.close(block.fd);
  block.fd = -1;
  if (!f.replacing) return;
  if (!f.begun || dropped || (f.hadOld && !whole)) {
    system.remove(f.temporaryPath.c_str());  // FILE stays as it was, or is not made
    return;
  }
  if (system.rename(f.temporaryPath.c_str(), f.finalPath.c_str()) != 0) {
    f.renameError = errno;  // the file stays whole in the temporary file
    if (start) TellExportRenameFailure(f);
    return;
  }
  system.syncDirectory(f.directoryPath.empty() ? "." : f.directoryPath.c_str());
}

// A block's finish names no file: one for each file's place.
template <int Index>
void FinishAtSignal(const char* cause, const std::timespec& start) {
  Finish(files[Index], cause, &start);
}

using FinishFunction = void (*)(const char* cause, const std::timespec& start);
constexpr FinishFunction FinishesAtSignal[FilesMax] = {FinishAtSignal<0>, FinishAtSignal<1>};

void CommitLine(ExportFile& f, bool row) {
  // A file that refused a line gets no later one, nor one that finds no
  // room after a reader that took nothing.
  if (f.firstError != 0 || f.overfull) {
    f.lineLength = 0;
    return;
  }
  AppendToExportLine(f, "\n", 1);
  if (f.inPlace && !f.begun)  // the file starts: the old one goes, as at the shell's ">"
    while (CurrentSystem().truncate(f.block.fd, 0) != 0 && errno == EINTR) {
    }
  BlockCommit(f.block, f.lineLength);
  CountLine(f, row);
  f.begun = true;
  f.lineLength = 0;
  if (BlockHeld(f.block) < WriteAt) return;
  if (f.endStart)
    DrainAtEnd(f);
  else
    Flush(f, f.state == Open);
  f.overfull = BlockRoom(f.block) < ExportLineMax;
}

// A file opened anew starts from nothing (the tests open many).
void StartAfresh(ExportFile& f) {
  f.firstError = 0;
  f.keptRows = 0;
  f.failure[0] = '\0';
  f.lineLength = 0;
  f.linesAtEndMade = false;
  f.overfull = false;
  f.endStart = nullptr;
  f.lines = 0;
  f.regular = f.replacing = f.hadOld = f.inPlace = false;
  f.renameError = 0;
  f.renameTold = false;
  f.begun = false;
  f.state = Open;
  f.rows = 0;
}
}  // namespace

ExportFile& MakeExportFile() {
  assert(filesMade < FilesMax);
  return files[filesMade++];
}

int OpenExportFile(ExportFile& f, const char* path, ExportEndLine endLineFormat,
                   ExportLinesAtEnd linesAtEnd) {
  constexpr unsigned Flags = OpenCreate | OpenTruncate;
  const System& system = CurrentSystem();
  StartAfresh(f);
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
    fd = OpenBeside(f, followed, exists ? &info : nullptr);
  } else {
    do {
      fd = system.openForWriting(path, Flags);
    } while (fd < 0 && errno == EINTR);
  }
  int error = errno;
  BlockStart(f.block, f.storage, sizeof f.storage, fd);
  f.endLine = endLineFormat;
  f.linesAtEnd = linesAtEnd;
  f.block.finish = FinishesAtSignal[&f - files];
  f.block.sizeLimitFails = true;
  return fd < 0 ? error : 0;
}

bool ExportFileOpen(const ExportFile& f) { return f.block.fd >= 0; }

void AppendToExportLine(ExportFile& f, const char* bytes, size_t count) {
  assert(f.lineLength + count <= ExportLineMax);
  std::memcpy(BlockSpace(f.block) + f.lineLength, bytes, count);
  f.lineLength += count;
}

void CommitExportLine(ExportFile& f) { CommitLine(f, false); }

void CommitExportRow(ExportFile& f) {
  f.rows++;
  CommitLine(f, true);
}

void FlushExportFileBeforeWait(ExportFile& f) { Flush(f, true); }

void FlushExportFileAtEnd(ExportFile& f) { Flush(f, false); }

void FinishExportFile(ExportFile& f, const char* cause) { Finish(f, cause, nullptr); }

int ExportFileError(const ExportFile& f) { return f.firstError; }

const char* ExportFileKeptPath(const ExportFile& f) { return f.temporaryPath.c_str(); }

void SetExportRenameNote(ExportFile& f, std::string note) { f.renameNote = std::move(note); }

bool TellExportRenameFailure(ExportFile& f) {
  if (f.renameError == 0) return false;
  if (f.renameTold) return true;
  f.renameTold = true;
  const char* reason = "unknown error";
  for (size_t i = 0; i < std::size(RenameErrors); i++)
    if (RenameErrors[i] == f.renameError) reason = renameReasons[i];
  const char* parts[] = {f.renameNote.c_str(), reason, "\n"};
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

OutputBlock& ExportFileBlock(ExportFile& f) { return f.block; }

}  // namespace mnk::text
