// The one way out of a run: the end sequence, entered by EndProgram (status,
// no message), ErrorStop (code and location, the "Runtime error " line) or
// BreakStop (status 255 after "^C").
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// The pending input/output error, 0 for none. Text-file operations do nothing
// while it is set; CheckIoError turns it into the error stop.
extern uint16_t pendingIoError;

// Set asynchronously by the interrupt key; tested by the console after every
// flush of its output and every key it takes.
extern std::atomic<bool> breakPending;
static_assert(std::atomic<bool>::is_always_lock_free, "breakPending is set from a signal handler");

// Called after every statement that opens, reads or writes a text file. The
// location is the address this call returns to.
[[gnu::noinline]] void CheckIoError();

[[noreturn]] void ErrorStop(uint16_t code, uint32_t location);
[[noreturn]] void EndProgram(uint16_t status);
[[noreturn]] void BreakStop();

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
