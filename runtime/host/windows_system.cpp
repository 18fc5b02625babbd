// The system on Windows (mingw-w64). Names are UTF-8 inside the program
// and UTF-16 at the system; every file is binary, opened by CreateFileW
// (shared for reading, writing and deleting, as POSIX files are) and held
// as a C run-time descriptor; reads and writes go to its handle directly,
// so that no text-mode translation ever touches a byte. Errors come as
// Win32 codes and leave as errno, so the DOS codes derived from them are
// the DOS program's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "runtime/base/system.h"

// The linker's symbol for the image's first byte (its DOS header).
extern "C" IMAGE_DOS_HEADER __ImageBase;

using namespace mnk::base;

namespace mnk::host {

namespace {
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_BUSY: return EBUSY;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return EIO;
    default: return EINVAL;
  }
}

int Fail() {
  errno = ErrnoOf(GetLastError());
  return -1;
}

// A UTF-8 name as UTF-16; false (ENOENT, as no file bears it) for bytes
// that are not UTF-8.
bool Wide(const char* path, std::wstring& wide) {
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 0) {
    errno = ENOENT;
    return false;
  }
  wide.resize(size_t(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
  wide.resize(size_t(length - 1));
  return true;
}

std::string Narrow(const wchar_t* wide, int length = -1) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string text(size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), bytes, nullptr, nullptr);
  if (length < 0 && !text.empty()) text.pop_back();  // the terminating null
  return text;
}

HANDLE HandleOf(int fd) { return HANDLE(_get_osfhandle(fd)); }

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int Open(const char* path, DWORD access, DWORD disposition) {
  std::wstring wide;
  if (!Wide(path, wide)) return -1;
  HANDLE handle = CreateFileW(wide.c_str(), access, ShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail();
  int fd = _open_osfhandle(intptr_t(handle), _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

int OpenForReading(const char* path) { return Open(path, GENERIC_READ, OPEN_EXISTING); }

int OpenForWriting(const char* path, unsigned how) {
  // No FIFO waits for a reader here: OpenNonBlocking needs nothing.
  DWORD disposition = OPEN_EXISTING;
  if (how & OpenCreate)
    disposition = how & OpenExclusive  ? CREATE_NEW
                  : how & OpenTruncate ? CREATE_ALWAYS
                                       : OPEN_ALWAYS;
  else if (how & OpenTruncate)
    disposition = TRUNCATE_EXISTING;
  return Open(path, GENERIC_WRITE, disposition);
}

int Duplicate(int fd) { return _dup(fd); }

int Close(int fd) { return _close(fd); }

long Read(int fd, void* buffer, size_t count) {
  DWORD got = 0;
  DWORD want = count > 0x40000000 ? 0x40000000 : DWORD(count);
  if (ReadFile(HandleOf(fd), buffer, want, &got, nullptr)) return long(got);
  // A pipe whose writer is gone has ended, as on POSIX.
  if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
  return Fail();
}

// UTF-8 bytes for the console window (a batch run's rows, the messages,
// when the streams are the console) go to it as UTF-16: its code page
// would take them for its own set's. Whole characters come in each call.
long WriteToConsole(HANDLE console, const char* bytes, size_t count) {
  static wchar_t wide[8192];
  size_t done = 0;
  while (done < count) {
    size_t part = count - done < 4096 ? count - done : 4096;
    while (part < count - done && part > 0 && (uint8_t(bytes[done + part]) & 0xC0) == 0x80) part--;
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes + done, int(part), wide, 8192);
    DWORD put = 0;
    for (int at = 0; at < length; at += int(put))
      if (!WriteConsoleW(console, wide + at, DWORD(length - at), &put, nullptr) || put == 0)
        return done > 0 ? long(done) : Fail();
    done += part;
  }
  return long(count);
}

bool IsOwnTableCodePage(UINT page) { return page == 866 || page == 20866; }

long Write(int fd, const void* bytes, size_t count) {
  HANDLE handle = HandleOf(fd);
  DWORD mode;
  if (GetConsoleMode(handle, &mode) && !IsOwnTableCodePage(GetConsoleOutputCP()))
    return WriteToConsole(handle, static_cast<const char*>(bytes), count);
  DWORD put = 0;
  DWORD want = count > 0x40000000 ? 0x40000000 : DWORD(count);
  if (!WriteFile(handle, bytes, want, &put, nullptr)) return Fail();
  return long(put);
}

int64_t Seek(int fd, int64_t offset, SeekFrom from) {
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(HandleOf(fd), distance, &position,
                        from == SeekFrom::Start ? FILE_BEGIN : FILE_CURRENT))
    return Fail();
  return position.QuadPart;
}

// SetEndOfFile cuts at the file pointer: it goes there and back.
int Truncate(int fd, int64_t length) {
  HANDLE handle = HandleOf(fd);
  LARGE_INTEGER zero = {}, at, target;
  target.QuadPart = length;
  if (!SetFilePointerEx(handle, zero, &at, FILE_CURRENT)) return Fail();
  if (!SetFilePointerEx(handle, target, nullptr, FILE_BEGIN)) return Fail();
  bool cut = SetEndOfFile(handle);
  DWORD error = GetLastError();
  SetFilePointerEx(handle, at, nullptr, FILE_BEGIN);
  if (!cut) {
    errno = ErrnoOf(error);
    return -1;
  }
  return 0;
}

int Sync(int fd) {
  if (FlushFileBuffers(HandleOf(fd))) return 0;
  // A console or a pipe has nothing to flush to a disk.
  if (GetLastError() == ERROR_INVALID_HANDLE || GetLastError() == ERROR_INVALID_FUNCTION) {
    errno = EINVAL;
    return -1;
  }
  return Fail();
}

// Windows files have no POSIX owner or mode bits: every file a run makes
// is its user's, as the old one was.
int SetMode(int, uint32_t) { return 0; }
int SetOwner(int, uint32_t, uint32_t) { return 0; }

int InfoOfHandle(HANDLE handle, FileInfo& info) {
  DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return Fail();
  info = {FileKind::Other, 0, 0, 0666, 0, 0};
  if (type == FILE_TYPE_PIPE) info.kind = FileKind::Fifo;
  if (type != FILE_TYPE_DISK) {
    // No volume and index: the handle tells it apart from every disk file.
    info.inode = uint64_t(uintptr_t(handle));
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION file;
  if (!GetFileInformationByHandle(handle, &file)) return Fail();
  // The same file is the same volume serial number and file index.
  info.device = file.dwVolumeSerialNumber;
  info.inode = uint64_t(file.nFileIndexHigh) << 32 | file.nFileIndexLow;
  info.kind =
      file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::Directory : FileKind::Regular;
  if (file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) info.mode = 0444;
  return 0;
}

int StatusOf(int fd, FileInfo& info) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return InfoOfHandle(handle, info);
}

// Writes to files and pipes are taken whole here.
int SetNonBlocking(int, bool) { return 0; }
int WaitWritable(int, int) { return 1; }

// Opened without access, as a directory may be (backup semantics).
HANDLE OpenForStatus(const char* path) {
  std::wstring wide;
  if (!Wide(path, wide)) return INVALID_HANDLE_VALUE;
  HANDLE handle = CreateFileW(wide.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail();
  return handle;
}

int Status(const char* path, FileInfo& info) {
  HANDLE handle = OpenForStatus(path);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  int result = InfoOfHandle(handle, info);
  int error = errno;
  CloseHandle(handle);
  errno = error;
  return result;
}

// The program makes and follows no symbolic links here: the system's
// own resolution is the whole of it.
int LinkTarget(const char*, std::string&) {
  errno = EINVAL;
  return -1;
}

int ResolvePath(const char* path, std::string& resolved) {
  std::wstring wide;
  if (!Wide(path, wide)) return -1;
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return Fail();
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return Fail();
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0) return Fail();
  resolved = Narrow(full.c_str(), int(length));
  return 0;
}

// Replaces an existing file, as POSIX rename does, on the disk when done.
int Rename(const char* from, const char* to) {
  std::wstring wideFrom, wideTo;
  if (!Wide(from, wideFrom) || !Wide(to, wideTo)) return -1;
  if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail();
  return 0;
}

int Remove(const char* path) {
  std::wstring wide;
  if (!Wide(path, wide)) return -1;
  if (!DeleteFileW(wide.c_str())) return Fail();
  return 0;
}

// A directory's entries reach the disk with the rename's write-through.
int SyncDirectory(const char*) { return 0; }

int ListDirectory(const char* path, bool (*take)(void*, const char*), void* context) {
  std::wstring wide;
  if (!Wide(path, wide)) return -1;
  if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
  wide += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;  // nothing in it
    return Fail();
  }
  do {
    if (!take(context, Narrow(found.cFileName).c_str())) break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

int MonotonicClock(std::timespec& now) {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  now.tv_sec = time_t(count.QuadPart / frequency);
  now.tv_nsec = long((count.QuadPart % frequency) * 1000000000 / frequency);
  return 0;
}

int SleepMs(int ms) {
  Sleep(DWORD(ms < 0 ? 0 : ms));
  return 0;
}

long ProcessId() { return long(GetCurrentProcessId()); }

int ProbeProcess(long pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
  if (!process) {
    // One that exists but is not ours to open is there all the same.
    if (GetLastError() == ERROR_ACCESS_DENIED) return 0;
    errno = ESRCH;
    return -1;
  }
  bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  if (!ended) return 0;
  errno = ESRCH;
  return -1;
}

uint32_t UserId() { return 0; }

// Each variable's UTF-8 text, kept for as long as the program runs.
const char* Environment(const char* name) {
  static std::mutex guard;
  static std::map<std::string, std::string> values;
  std::wstring wide;
  if (!Wide(name, wide)) return nullptr;
  const wchar_t* value = _wgetenv(wide.c_str());
  if (!value) return nullptr;
  std::lock_guard<std::mutex> lock(guard);
  return (values[name] = Narrow(value)).c_str();
}

// The console's output code page names the character set of the rows
// written to a file or a pipe; the program's own tables have both of the
// Cyrillic ones, and anything else is written as UTF-8.
const char* Codeset() {
  UINT page = GetConsoleOutputCP();
  if (!IsOwnTableCodePage(page)) return "UTF-8";
  return page == 866 ? "CP866" : "KOI8-R";
}

// No iconv here: the sets above need none.
void* OpenConverter(const char*, const char*) { return nullptr; }
bool Convert(void*, const char*, size_t, char*, size_t&) { return false; }
void CloseConverter(void*) {}
}  // namespace

const System WindowsSystem = {
    OpenForReading, OpenForWriting, Duplicate,      Close,
    Read,           Write,          Seek,           Truncate,
    Sync,           SetMode,        SetOwner,       StatusOf,
    SetNonBlocking, WaitWritable,   Status,         LinkTarget,
    ResolvePath,    Rename,         Remove,         SyncDirectory,
    ListDirectory,  MonotonicClock, SleepMs,        ProcessId,
    ProbeProcess,   UserId,         Environment,    Codeset,
    OpenConverter,  Convert,        CloseConverter, reinterpret_cast<const char*>(&__ImageBase),
};
const System& NativeSystem = WindowsSystem;

}  // namespace mnk::host
