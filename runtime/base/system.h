// The operating system: everything the libraries need of it, as one table
// of functions. The POSIX one (runtime/host/posix_system.cpp) serves the
// program natively, under node and on the page, the Windows one
// (runtime/host/windows_system.cpp) the Windows program; the tests' scripted one
// forwards to it and can make any call fail. The program's start chooses
// one (UseSystem) before anything else runs.
//
// Every call keeps the POSIX contract: -1 (or null) with errno set on
// failure, so that the callers' error handling and the DOS codes they
// derive stay one, whatever system maps its own errors to errno.
// Descriptors are the system's; every file is opened close-on-exec and
// without becoming the controlling terminal.
//
// Marked "signal-safe": async-signal-safe, since the handlers that end the
// run finish the program's files through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace mnk::base {

enum class FileKind : uint8_t { Regular, Directory, Fifo, Other };

struct FileInfo {
  FileKind kind;
  uint64_t device;
  uint64_t inode;
  uint32_t mode;  // the permission bits, 07777
  uint32_t owner, group;
};

// How openForWriting opens a file (none: an existing file, as it is), bits of:
constexpr unsigned OpenCreate = 1;       // created if missing, mode 0666 less the umask
constexpr unsigned OpenTruncate = 2;     // emptied
constexpr unsigned OpenExclusive = 4;    // with OpenCreate: fails with EEXIST if it exists
constexpr unsigned OpenNonBlocking = 8;  // a FIFO without a reader fails with ENXIO

enum class SeekFrom : uint8_t { Start, Current };

struct System {
  // Files.
  int (*openForReading)(const char* path);
  int (*openForWriting)(const char* path, unsigned how);
  int (*duplicate)(int fd);  // a new descriptor, 3 or above
  int (*close)(int fd);      // signal-safe
  long (*read)(int fd, void* buffer, size_t count);
  long (*write)(int fd, const void* bytes, size_t count);  // signal-safe
  int64_t (*seek)(int fd, int64_t offset, SeekFrom from);  // signal-safe
  int (*truncate)(int fd, int64_t length);                 // signal-safe
  int (*sync)(int fd);                                     // its data on the disk; signal-safe
  int (*setMode)(int fd, uint32_t mode);                   // permission bits
  int (*setOwner)(int fd, uint32_t owner, uint32_t group);
  int (*statusOf)(int fd, FileInfo& info);  // signal-safe
  // Writes that would wait fail with EAGAIN (on) or wait (off); returns
  // whether they failed before (0 or 1). Signal-safe.
  int (*setNonBlocking)(int fd, bool on);
  // Waits until fd takes bytes, at most timeoutMs: >0 ready, 0 timed out.
  // Signal-safe.
  int (*waitWritable)(int fd, int timeoutMs);

  // Paths.
  int (*status)(const char* path, FileInfo& info);  // symbolic links followed
  // What a symbolic link holds; -1 with EINVAL for a path that is no link.
  int (*linkTarget)(const char* path, std::string& target);
  // The absolute path with every symbolic link resolved; the file exists.
  int (*resolvePath)(const char* path, std::string& resolved);
  int (*rename)(const char* from, const char* to);  // signal-safe
  int (*remove)(const char* path);                  // signal-safe
  int (*syncDirectory)(const char* path);           // its entries on the disk; signal-safe
  // Calls take with each name in the directory, in the system's order,
  // until it returns false.
  int (*listDirectory)(const char* path, bool (*take)(void* context, const char* name),
                       void* context);

  // The process.
  int (*monotonicClock)(std::timespec& now);  // signal-safe
  int (*sleepMs)(int ms);                     // -1 with EINTR when a signal cut it short
  long (*processId)();
  // 0 while the process pid exists, -1 with ESRCH once it is gone (kill 0).
  int (*probeProcess)(long pid);
  uint32_t (*userId)();                          // the effective one, which owns the files made
  const char* (*environment)(const char* name);  // null when unset
  // The locale's character set, as named by the system ("UTF-8", "KOI8-R").
  const char* (*codeset)();

  // Character sets: a converter between two named sets (null when the
  // system has none); convert turns one character (in, whole) into out,
  // from the converter's initial state and back to it, and gives false when
  // it does not convert completely or exactly (a substitute for a character
  // the set lacks is not that character).
  void* (*openConverter)(const char* to, const char* from);
  bool (*convert)(void* converter, const char* in, size_t inLength, char* out, size_t& outLength);
  void (*closeConverter)(void* converter);

  // The first byte of the program image, from which error locations count.
  const char* imageStart;
};

namespace system_detail {
inline const System* chosen = nullptr;
}

// The one choice of system, made at the program's start.
inline void UseSystem(const System& system) { system_detail::chosen = &system; }
inline const System& CurrentSystem() { return *system_detail::chosen; }  // signal-safe

}  // namespace mnk::base

// The systems (runtime/host/): POSIX's, Windows', and the one this build
// runs on, the program's choice (the link's, by the system's own file).
namespace mnk::host {
extern const base::System PosixSystem;
extern const base::System WindowsSystem;
extern const base::System& NativeSystem;
}  // namespace mnk::host
