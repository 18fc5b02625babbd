// The one way out of a run: the end sequence, entered by EndProgram (status,
// no message), ErrorStop (code and location, the "Runtime error " line) or
// BreakStop (status 255 after "^C").
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/base/run_flags.h"

namespace mnk::runtime {

// Start-up: the layers below that may end the run (a fault of the number
// layer, a break found by a stream or a disk file, the end of a batch run's
// input) are given the end sequence, and the disk files the console's
// flush before a wait (runHooks). The host's start gives the output blocks
// theirs (runHooks.endIfNoted, runHooks.finalWait) with its signal handlers.
void InstallErrorStop();

// Called after every statement that opens, reads or writes a text file. The
// location is the address this call returns to.
[[gnu::noinline]] void CheckIoError();

[[noreturn]] void ErrorStop(uint16_t code, uint32_t location);
[[noreturn]] void EndProgram(uint16_t status);
[[noreturn]] void BreakStop();

// How the end sequence was entered, for the records a run leaves (the
// table file's last line): "Ctrl-Break", the error line's text without
// "!" CR LF ("Runtime error 205 at 0000:1234"), or null for EndProgram.
const char* EndCause();

// The 33 bytes "Runtime error CCC at SSSS:OOOO!" CR LF; the location's high
// 16 bits are the segment, its low 16 bits the offset.
constexpr size_t ErrorMessageLength = 33;
void FormatErrorMessage(uint16_t code, uint32_t location, char out[ErrorMessageLength]);

// Where the message goes and how the process ends. The defaults write to
// file descriptor 1 and call _exit; tests capture both. exitProcess must not
// return (a test's throws).
struct EndHooks {
  void (*writeStandardOutput)(const char* bytes, size_t count);
  void (*exitProcess)(int status);
};
void SetEndHooks(EndHooks hooks);
EndHooks DefaultEndHooks();

}  // namespace mnk::runtime
