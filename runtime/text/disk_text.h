// Disk text: a file opened read-only and read in large chunks; the failures
// of the host's calls become the DOS error codes the program reports.
#pragma once
#include <cstdint>

#include "runtime/text/text_source.h"

namespace mnk::text {

// Bytes asked of the file at each refill.
constexpr size_t DiskTextChunk = 64 * 1024;

// Before every call on the file that may wait (the open of a pipe, a read
// of a slow device) runHooks.beforeWait shows the question and its echo.
// Ctrl-Break pending while the file is opened or read ends the run through
// runHooks.breakStop: a pipe without a writer, a device or an endless file
// would otherwise hold the run with no way out from its terminal.

enum class DiskCall { Open, Read };

// The DOS code for a failed call's errno: 2 file missing, 3 path missing,
// 4 no free handle, 5 access denied, 162 a device failure on open and 161
// (read fault) on reading; others their nearest code, 162 when none is near.
uint16_t DosErrorCode(int error, DiskCall call);

// Whether two paths name one file (the same device and inode, symbolic
// links followed); false when either cannot be found.
bool SameFile(const char* a, const char* b);

}  // namespace mnk::text
