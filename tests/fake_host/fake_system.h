// The scripted system of the tests and the fuzz targets: every call is the
// POSIX one (real files, real pipes), but for the failures a test puts in,
// so that the text layer's failure paths run in the test's own process.
// Linking it chooses it (a static initializer), before any test runs.
#pragma once
#include <cerrno>
#include <cstdint>
#include <vector>

#include "runtime/base/system.h"

namespace mnk::fake_host {

// The calls a failure can be put in.
enum class SystemCall : uint8_t {
  OpenForReading,
  OpenForWriting,
  Read,
  Write,
  Truncate,
  Sync,
  SetOwner,
  Rename,
  Remove,
  SyncDirectory,
  ProbeProcess,
  Count
};

struct InjectedFailure {
  SystemCall call;
  int error;      // the errno it fails with
  int after = 0;  // calls of that kind that pass first
  int times = 1;  // the calls that fail then, one after another
};

struct FakeSystem {
  std::vector<InjectedFailure> failures;
  // The most bytes a regular file may hold, -1 for any: a write past it
  // takes what fits, and one that finds no room fails with fullError (a
  // full disk, the file-size limit, a device that gave up).
  int64_t fileRoom = -1;
  int fullError = ENOSPC;
  // What happened: the calls made of each kind, failed ones included.
  int calls[int(SystemCall::Count)] = {};
};

extern FakeSystem fakeSystem;
extern const base::System ScriptedSystem;

// A new script (no failures), and the scripted system chosen.
void ResetFakeSystem();

}  // namespace mnk::fake_host
