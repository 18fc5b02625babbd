// Disk text: a file opened read-only and read in large chunks; the failures
// of the host's calls become the DOS error codes the program reports.
#pragma once
#include <cstdint>

#include "runtime/text/text_source.h"

// Bytes asked of the file at each refill.
constexpr size_t DiskTextChunk = 64 * 1024;

// Called before every call on the file that may wait (the open of a pipe,
// a read of a slow device): the console installs its flush here, so the
// question and its echo are on the screen before the wait.
void SetBeforeDiskWait(void (*beforeWait)());

// What ends the run when Ctrl-Break is pending while the file is opened or
// read: a pipe without a writer, a device or an endless file would
// otherwise hold the run with no way out from its terminal. The program's
// break stop, installed at start-up; without one the break is left pending.
void SetDiskBreakStop(void (*breakStop)());

enum class DiskCall { Open, Read };

// The DOS code for a failed call's errno: 2 file missing, 3 path missing,
// 4 no free handle, 5 access denied, 162 a device failure on open and 161
// (read fault) on reading; others their nearest code, 162 when none is near.
uint16_t DosErrorCode(int error, DiskCall call);
