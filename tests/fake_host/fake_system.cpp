// The scripted system's calls: the failure the script names, or the POSIX
// call itself.
#include "tests/fake_host/fake_system.h"

#include <algorithm>

using namespace mnk::base;

namespace mnk::fake_host {

FakeSystem fakeSystem;

namespace {
const System& posix = host::NativeSystem;  // POSIX's, or Windows'

// The errno this call of the kind fails with, 0 when it passes.
int Injected(SystemCall call) {
  int index = fakeSystem.calls[int(call)]++;
  for (const InjectedFailure& failure : fakeSystem.failures)
    if (failure.call == call && index >= failure.after && index < failure.after + failure.times)
      return failure.error;
  return 0;
}

// Whether this call fails as the script says (errno set).
bool Fails(SystemCall call) {
  int error = Injected(call);
  if (error != 0) errno = error;
  return error != 0;
}

int OpenForReading(const char* path) {
  return Fails(SystemCall::OpenForReading) ? -1 : posix.openForReading(path);
}

int OpenForWriting(const char* path, unsigned how) {
  return Fails(SystemCall::OpenForWriting) ? -1 : posix.openForWriting(path, how);
}

long Read(int fd, void* buffer, size_t count) {
  return Fails(SystemCall::Read) ? -1 : posix.read(fd, buffer, count);
}

// The room left in a regular file under fileRoom, or -1 for no limit.
int64_t RoomLeft(int fd) {
  FileInfo info;
  if (fakeSystem.fileRoom < 0 || posix.statusOf(fd, info) != 0 || info.kind != FileKind::Regular)
    return -1;
  return std::max<int64_t>(fakeSystem.fileRoom - posix.seek(fd, 0, SeekFrom::Current), 0);
}

long Write(int fd, const void* bytes, size_t count) {
  if (Fails(SystemCall::Write)) return -1;
  if (int64_t room = RoomLeft(fd); room >= 0) {
    if (room == 0 && count > 0) {
      errno = fakeSystem.fullError;
      return -1;
    }
    count = std::min(count, size_t(room));
  }
  return posix.write(fd, bytes, count);
}

int Truncate(int fd, int64_t length) {
  return Fails(SystemCall::Truncate) ? -1 : posix.truncate(fd, length);
}

int Sync(int fd) { return Fails(SystemCall::Sync) ? -1 : posix.sync(fd); }

int SetOwner(int fd, uint32_t owner, uint32_t group) {
  return Fails(SystemCall::SetOwner) ? -1 : posix.setOwner(fd, owner, group);
}

int SyncDirectory(const char* path) {
  return Fails(SystemCall::SyncDirectory) ? -1 : posix.syncDirectory(path);
}

int ProbeProcess(long pid) {
  return Fails(SystemCall::ProbeProcess) ? -1 : posix.probeProcess(pid);
}

int Rename(const char* from, const char* to) {
  return Fails(SystemCall::Rename) ? -1 : posix.rename(from, to);
}

int Remove(const char* path) { return Fails(SystemCall::Remove) ? -1 : posix.remove(path); }

System Scripted() {
  System system = posix;
  system.openForReading = OpenForReading;
  system.openForWriting = OpenForWriting;
  system.read = Read;
  system.write = Write;
  system.truncate = Truncate;
  system.sync = Sync;
  system.setOwner = SetOwner;
  system.syncDirectory = SyncDirectory;
  system.probeProcess = ProbeProcess;
  system.rename = Rename;
  system.remove = Remove;
  return system;
}
}  // namespace

// The native system is constant-initialised: it is whole before this copy of it.
const System ScriptedSystem = Scripted();

void ResetFakeSystem() {
  fakeSystem = FakeSystem{};
  UseSystem(ScriptedSystem);
}

namespace {
// Every test binary and fuzz target that links it has a system from the
// start, whether or not it ever resets the script.
const bool chosen = (UseSystem(ScriptedSystem), true);
}  // namespace

}  // namespace mnk::fake_host
