// The host: what the console and the end sequence need of the machine the
// program runs on. Each host is one table of functions: the terminal's
// (runtime/host/terminal*.cpp), a batch run's (runtime/host/batch.cpp),
// the page's (runtime/host/web.cpp) and the scripted one of the tests. The
// program's start chooses one (UseHost); everything above works on bytes,
// rows and key codes through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/terminal/charset.h"
#include "runtime/terminal/screen.h"
#include "runtime/text/output_block.h"

namespace mnk::terminal {

// What could not be had when the console was opened.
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
  // When the console cannot be had: errno of the failure (ENXIO, ENODEV or
  // ENOTTY when there is no controlling terminal at all).
  int openError = 0;
  TerminalFailure failure = TerminalFailure::None;
};

// What Host::read returns besides a count of bytes.
constexpr long HostTimedOut = 0;     // the pause ran out
constexpr long HostBreak = -1;       // a break arrived; breakPending is set
constexpr long HostGone = -2;        // the terminal went away
constexpr long HostInputEnded = -3;  // a batch run's standard input ended

// The terminal's output queue: one update at most this long.
constexpr size_t TerminalQueueCapacity = 16384;

struct Host {
  // The process. start: the standard streams kept open and every signal
  // handler installed, before anything is opened. writeAtEnd: a block of
  // the program's own files, drained when a signal ends the run.
  void (*start)();
  void (*writeAtEnd)(text::OutputBlock& block);
  void (*writeStandardOutput)(const char* bytes, size_t count);
  void (*writeStandardError)(const char* bytes, size_t count);
  void (*exit)(int status);

  // The console. open fills info (false, with its failure, when there is
  // no console; nothing has been changed then); charset is the locale's.
  bool (*open)(TerminalInfo& info, const TerminalCharset& charset);
  // A terminal takes bytes: room for count of them (at most the queue's
  // capacity) at the end of its queue, then one whole update of count.
  char* (*space)(size_t count);
  void (*commit)(size_t count);
  // A host of rows (a batch run) takes the screen's rows instead, as code
  // page 866 cells, each as the cursor leaves it, and at the end the
  // cursor's row (RowKind::CursorRow), which goes out only when it shows
  // anything; null for a terminal.
  void (*takeRow)(const uint8_t* cells, size_t count, RowKind kind);
  // Everything queued goes out (before anything that may wait).
  void (*flush)();
  // Writes out the queue, then waits for key bytes; timeoutMs < 0 waits
  // without limit. A count, or one of the Host* results above.
  long (*read)(uint8_t* buffer, size_t capacity, int timeoutMs);
  // Drops every key typed ahead and not yet read (Ctrl-Break does this).
  void (*discardInput)();
  // The end: the queue goes out and the terminal is as it was (autowrap on
  // again); idempotent. A host of rows writes out its rows.
  void (*restore)();
  // A host of rows: the screen, once open, whose cursor's row an end by a
  // signal writes, as the end itself does; null for a terminal.
  void (*watchRows)(const Screen& screen);
};

// The first failure of a write to standard output (its errno; EBADF for a
// standard output closed at start), 0 while none failed. Every host notes
// it; the end tells it.
void NoteStandardOutputError(int error);
int StandardOutputError();

// The one choice of host, made at the program's start.
void UseHost(const Host& host);
const Host& CurrentHost();

inline void HostWriteStandardOutput(const char* bytes, size_t count) {
  CurrentHost().writeStandardOutput(bytes, count);
}
inline void HostWriteStandardError(const char* bytes, size_t count) {
  CurrentHost().writeStandardError(bytes, count);
}
[[noreturn]] inline void HostExit(int status) {
  CurrentHost().exit(status);
  __builtin_trap();  // exit does not return
}
inline void RestoreHost() { CurrentHost().restore(); }

// Queues bytes on a terminal as one update, or as several where they
// outgrow the queue.
inline void HostWriteTerminal(const Host& host, const char* bytes, size_t count) {
  while (count > 0) {
    size_t part = count < TerminalQueueCapacity ? count : TerminalQueueCapacity;
    std::memcpy(host.space(part), bytes, part);
    host.commit(part);
    bytes += part;
    count -= part;
  }
}

}  // namespace mnk::terminal

// The program's hosts (library mnk_host, runtime/host/), and the page's
// (runtime/host/web.cpp, in the build for a web page).
namespace mnk::host {
extern const terminal::Host TerminalHost;
extern const terminal::Host BatchHost;
extern const terminal::Host WebHost;
}  // namespace mnk::host
