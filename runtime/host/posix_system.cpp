// The system on POSIX: Linux natively, and emscripten's C library under
// node and on the page. Each function is the call it names, or the few
// calls it stands for.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "runtime/base/system.h"

#if !defined(__EMSCRIPTEN__)
// The linker's symbol for the first byte of the program image.
extern "C" const char __executable_start[];
#endif

using namespace mnk::base;

namespace mnk::host {

namespace {
// O_NOCTTY keeps an opened terminal device from becoming the controlling terminal, and O_CLOEXEC
// keeps the descriptor out of a program started by exec.
constexpr int Private = O_NOCTTY | O_CLOEXEC;

int OpenForReading(const char* path) { return ::open(path, O_RDONLY | Private); }

// Starts from write-only and adds a flag for each bit set in how. The mode 0666 counts only when
// the call creates the file, and the umask still takes bits from it: under 022 the file gets 0644.
int OpenForWriting(const char* path, unsigned how) {
  int flags = O_WRONLY | Private;
  if (how & OpenCreate) flags |= O_CREAT;
  if (how & OpenTruncate) flags |= O_TRUNC;
  if (how & OpenExclusive) flags |= O_EXCL;
  if (how & OpenNonBlocking) flags |= O_NONBLOCK;
  return ::open(path, flags, 0666);
}

// The 3 is the lowest number the copy may get, so it never lands on a standard stream's
// descriptor, even a closed one.
int Duplicate(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

int Close(int fd) { return ::close(fd); }

long Read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }

long Write(int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count); }

int64_t Seek(int fd, int64_t offset, SeekFrom from) {
  return lseek(fd, off_t(offset), from == SeekFrom::Start ? SEEK_SET : SEEK_CUR);
}

int Truncate(int fd, int64_t length) { return ftruncate(fd, off_t(length)); }

int Sync(int fd) { return fsync(fd); }

int SetMode(int fd, uint32_t mode) { return fchmod(fd, mode_t(mode)); }

int SetOwner(int fd, uint32_t owner, uint32_t group) {
  return fchown(fd, uid_t(owner), gid_t(group));
}

FileInfo InfoOf(const struct stat& status) {
  // The 07777 mask below drops the type bits, which kind already carries, and keeps the
  // permissions with set-user-ID, set-group-ID and sticky: 0100644 gives Regular and 0644.
  FileKind kind = S_ISREG(status.st_mode)    ? FileKind::Regular
                  : S_ISDIR(status.st_mode)  ? FileKind::Directory
                  : S_ISFIFO(status.st_mode) ? FileKind::Fifo
                                             : FileKind::Other;
  return {kind,
          uint64_t(status.st_dev),
          uint64_t(status.st_ino),
          uint32_t(status.st_mode & 07777),
          uint32_t(status.st_uid),
          uint32_t(status.st_gid)};
}

int StatusOf(int fd, FileInfo& info) {
  struct stat status;
  if (fstat(fd, &status) != 0) return -1;
  info = InfoOf(status);
  return 0;
}

// Returns the earlier state as 0 or 1, or -1 on failure, so a caller can pass the result back to
// restore it. The flag belongs to the open file description, so duplicates of fd see the change
// too.
int SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  bool was = flags & O_NONBLOCK;
  if (was != on && fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) return -1;
  return was;
}

// 0 means the time ran out, -1 a failure, a signal's EINTR included. 1 can also mean an error or
// hang-up on fd, which the next write then reports. A negative timeout waits without limit.
int WaitWritable(int fd, int timeoutMs) {
  pollfd ready = {fd, POLLOUT, 0};
  return poll(&ready, 1, timeoutMs);
}

// Follows symbolic links, so info describes the target; on failure info is left as it was.
int Status(const char* path, FileInfo& info) {
  struct stat status;
  if (::stat(path, &status) != 0) return -1;
  info = InfoOf(status);
  return 0;
}

int ResolvePath(const char* path, std::string& resolved) {
  char buffer[PATH_MAX];
  if (!realpath(path, buffer)) return -1;
  resolved = buffer;
  return 0;
}

int LinkTarget(const char* path, std::string& target) {
  char buffer[PATH_MAX];
  ssize_t length = readlink(path, buffer, sizeof buffer);
  if (length < 0) return -1;
  // readlink writes no terminating null, so the length bounds the text.
  target.assign(buffer, size_t(length));
  return 0;
}

int Rename(const char* from, const char* to) { return ::rename(from, to); }

int Remove(const char* path) { return unlink(path); }

// Syncing the directory itself is what makes a rename or a new entry in it last through a crash;
// syncing the file alone does not promise that.
int SyncDirectory(const char* path) {
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | Private);
  if (fd < 0) return -1;
  int result = fsync(fd);
  // Kept because close may overwrite the errno that tells why the sync failed.
  int error = errno;
  ::close(fd);
  errno = error;
  return result;
}

// Hands over names in the system's order, "." and ".." included, until take returns false;
// stopping early still returns 0.
int ListDirectory(const char* path, bool (*take)(void*, const char*), void* context) {
  DIR* directory = opendir(path);
  if (!directory) return -1;
  while (dirent* entry = readdir(directory))
    if (!take(context, entry->d_name)) break;
  closedir(directory);
  return 0;
}

int MonotonicClock(std::timespec& now) { return clock_gettime(CLOCK_MONOTONIC, &now); }

int SleepMs(int ms) {
  // The nanoseconds must stay below one second, hence the split: 1500 ms gives 1 s and 500000000
  // ns. A signal ends the sleep early with -1 and EINTR.
  timespec pause = {ms / 1000, long(ms % 1000) * 1000 * 1000};
  return nanosleep(&pause, nullptr);
}

long ProcessId() { return long(getpid()); }

// Signal 0 delivers nothing and only checks: -1 with ESRCH means no such process, while EPERM
// means it exists but may not be signalled.
int ProbeProcess(long pid) { return kill(pid_t(pid), 0); }

uint32_t UserId() { return uint32_t(geteuid()); }

const char* Environment(const char* name) { return std::getenv(name); }

const char* Codeset() { return nl_langinfo(CODESET); }

void* OpenConverter(const char* to, const char* from) {
  iconv_t converter = iconv_open(to, from);
  // iconv_open reports failure as -1 cast to a pointer, not as null.
  return converter == iconv_t(-1) ? nullptr : converter;
}

// On entry outLength is the room in out, on success the bytes written; a failed conversion leaves
// it unchanged, though out may already hold part of the result.
bool Convert(void* converter, const char* in, size_t inLength, char* out, size_t& outLength) {
  iconv_t cd = iconv_t(converter);
  // Resets the converter, which an earlier failed call may have left in a shifted state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPointer = const_cast<char*>(in);
  char* outPointer = out;
  size_t outLeft = outLength;
  size_t result = iconv(cd, &inPointer, &inLength, &outPointer, &outLeft);
  if (result == size_t(-1)) return false;
#if defined(__EMSCRIPTEN__)
  // This converter puts a substitute in for a character the set lacks and
  // counts it instead of failing: such a glyph is not the character.
  if (result != 0) return false;
#endif
  // A stateful set returns to its initial state here.
  if (iconv(cd, nullptr, nullptr, &outPointer, &outLeft) == size_t(-1)) return false;
  // Counts the bytes of the return to the initial state as well. Empty input that yields no bytes
  // is reported as false.
  outLength = size_t(outPointer - out);
  return inLength == 0 && outLength > 0;
}

void CloseConverter(void* converter) { iconv_close(iconv_t(converter)); }
}  // namespace

// Filled by position, so the order must follow System's fields. LinkTarget and ResolvePath share
// one signature, as do Duplicate, Close and Sync: swapping them would still compile.
const System PosixSystem = {
    OpenForReading, OpenForWriting, Duplicate,     Close,          Read,          Write,
    Seek,           Truncate,       Sync,          SetMode,        SetOwner,      StatusOf,
    SetNonBlocking, WaitWritable,   Status,        LinkTarget,     ResolvePath,   Rename,
    Remove,         SyncDirectory,  ListDirectory, MonotonicClock, SleepMs,       ProcessId,
    ProbeProcess,   UserId,         Environment,   Codeset,        OpenConverter, Convert,
    CloseConverter,
#if defined(__EMSCRIPTEN__)
    nullptr,  // error locations are fixed when the check is compiled
#else
    __executable_start,
#endif
};
const System& NativeSystem = PosixSystem;

}  // namespace mnk::host
