// The host layer: the only code that talks to the terminal, the signals and
// the process. Everything above it works on bytes and key codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// What could not be had at start-up.
enum class TerminalFailure : uint8_t {
  None,
  Terminal,    // /dev/tty: opening it or reading its settings
  WakeUpPipe,  // the pipe by which the signal handlers wake a waiting poll
  Mode,        // setting the program's mode on the terminal
};

struct TerminalInfo {
  int columns = 80;
  int rows = 25;
  uint8_t eraseKey = 0x7F;  // the terminal's erase character (VERASE)
  // Lines typed before the program started went through the terminal's
  // previous settings: their count of bytes, and whether those settings
  // turned the Enter key's CR into LF.
  long typedAhead = 0;
  bool typedAheadEnterIsLineFeed = false;
  // When the terminal cannot be had: errno of the failure (ENXIO, ENODEV
  // or ENOTTY when there is no controlling terminal at all).
  int openError = 0;
  TerminalFailure failure = TerminalFailure::None;
};

// The operating system's break request (SIGTERM, SIGHUP) ends the run at
// once with status 255: the updates already committed are written as far as
// the terminal takes them within about a second, and the terminal is put
// back. Every other signal that ends a process (SIGQUIT, SIGUSR1, SIGALRM,
// the real-time ones, ...) and the program's own faults (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) put the terminal back the same way, then end the
// process by that signal's default action. SIGPIPE is ignored.
void InstallBreakRequestHandlers();

// The program's last words: bytes it still holds for a file of its own,
// written when the run ends by a break request or a signal, in the handler
// or in the main flow, after the terminal is put back. write must be
// async-signal-safe and must not wait long. While busy() says the main flow
// is writing those very bytes, a break request or an ending signal only
// notes the end; the writer calls HostEndIfRequested once its write is
// counted, so no byte goes out twice. Either may be null.
struct LastWords {
  bool (*busy)();
  void (*write)();
};
// Each holder of bytes has its own; the table file's are said first.
enum class LastWordsOf : uint8_t { TableFile, StandardOutput };
void HostSetLastWords(LastWordsOf whose, LastWords words);

// Ends the run now if a break request or an ending signal was noted while
// the main flow was writing; otherwise returns.
void HostEndIfRequested();

// Opens the controlling terminal, saves its settings and sets the program's
// mode without flushing typed-ahead keys; installs the interrupt handler
// and job control: SIGTSTP puts the terminal back and stops, SIGCONT takes
// it again (its mode, autowrap off).
// Returns false, with info.openError and info.failure set, when the
// terminal cannot be had; nothing has been changed then.
bool HostOpenTerminal(TerminalInfo& info);

// The terminal's output queue. Screen updates collect in one fixed buffer
// and go to the terminal in large writes: when the buffer is full, before
// every wait for a key (HostReadTerminal) and at the end (RestoreHost), and
// wherever else the program may wait (HostFlushTerminal). What has been
// committed counts as shown: a break request writes it out before the end.
constexpr size_t TerminalQueueCapacity = 16384;

// Room for count bytes (at most the capacity) at the end of the queue; the
// queue is written out first when it lacks it. The bytes placed there are
// not shown until HostCommitTerminal.
char* HostTerminalSpace(size_t count);

// The count bytes placed at the last HostTerminalSpace are one whole update.
void HostCommitTerminal(size_t count);

// Queues bytes as one update, or as several where they outgrow the queue;
// the same on every host, over its space and commit.
inline void HostWriteTerminal(const char* bytes, size_t count) {
  while (count > 0) {
    size_t part = count < TerminalQueueCapacity ? count : TerminalQueueCapacity;
    std::memcpy(HostTerminalSpace(part), bytes, part);
    HostCommitTerminal(part);
    bytes += part;
    count -= part;
  }
}

// Writes out everything queued (a write that fails is dropped: the
// terminal is gone and the run ends by its signal or its next read).
void HostFlushTerminal();

// Leaves the terminal's own margin behaviour out of the picture while the
// program keeps its cursor (autowrap off), and back on at the end.
void HostDisableAutowrap();

// Writes out the queue, then waits for bytes from the terminal. timeoutMs
// < 0 waits without limit.
// Returns the count read, 0 when the time ran out, -1 when a break
// arrived (breakPending is then set), or -2 when the terminal is gone.
long HostReadTerminal(uint8_t* buffer, size_t capacity, int timeoutMs);

// Drops every key typed ahead and not yet read (Ctrl-Break does this).
void HostDiscardTerminalInput();

// Writes out the queue and puts back the terminal's settings (autowrap on
// again); idempotent. The signal handlers stay until the process ends: a
// late interrupt then only sets a flag nobody reads, a break request still
// ends the run with 255, and a broken pipe cannot kill the run while the
// error line is written.
void RestoreHost();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, before
// the program opens anything else: otherwise the terminal or the data file
// would take a free low number, and a closed standard output would receive
// the error line on the terminal. Writing it into /dev/null is what a closed
// standard output means: the line is dropped, the status is the code.
void KeepStandardStreamsOpen();

// Standard output and standard error, unbuffered; failures are ignored.
void HostWriteStandardOutput(const char* bytes, size_t count);
void HostWriteStandardError(const char* bytes, size_t count);

[[noreturn]] void HostExit(int status);
