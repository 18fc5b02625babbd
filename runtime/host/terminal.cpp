// The terminal host: the controlling terminal's mode, its keys, and the
// table the program's start chooses for a terminal run. Its output queue
// is terminal_queue.cpp; the signals are signals.cpp.
#include "runtime/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/run_flags.h"
#include "runtime/host/process.h"
#include "runtime/host/signals.h"
#include "runtime/terminal/host.h"
#include "runtime/terminal/terminal_sequences.h"

using namespace mnk::base;
using namespace mnk::terminal;

namespace mnk::host {

namespace {
int terminalFd = -1;
termios savedMode;
termios programMode;
// Set before the change they record, so a signal in between still puts
// the terminal back.
volatile sig_atomic_t modeChanged = false;
volatile sig_atomic_t autowrapOff = false;
// The terminal went away (a read found it closed): that is its hang-up,
// whether or not SIGHUP comes (it comes later, or it is ignored).
bool terminalLost = false;
// From start-up to the end the terminal is the program's: a continue after
// a stop takes it again. The end clears it before it puts the terminal back.
volatile sig_atomic_t ownsTerminal = false;

// The terminal calls, retried when a signal breaks them off: started in
// the background, the first stops the program (SIGTTOU) and the shell's fg
// continues it with the call interrupted. Async-signal-safe.
int SetMode(const termios& mode) {
  int result;
  do result = tcsetattr(terminalFd, TCSANOW, &mode);
  while (result != 0 && errno == EINTR);
  return result;
}

int GetMode(int fd, termios& mode) {
  int result;
  do result = tcgetattr(fd, &mode);
  while (result != 0 && errno == EINTR);
  return result;
}

// The handlers' put-back, async-signal-safe: the committed screen first
// (unless the main flow is writing it), still in the program's mode, then
// the settings, then autowrap, all within the final wait from start.
void ReleaseTerminal(const timespec& start) {
  if (terminalFd < 0) return;
  DrainTerminalQueue(start);
  if (modeChanged) SetMode(savedMode);
  modeChanged = false;
  if (!autowrapOff) return;
  autowrapOff = false;
  WriteToTerminalBefore(AutowrapOnSequence, AutowrapOnLength, start);
}

// Async-signal-safe: the program's mode again, and autowrap off (at once,
// or by the flush when the main flow is writing the queue).
void TakeTerminal() {
  if (!ownsTerminal || terminalFd < 0) return;
  modeChanged = true;
  SetMode(programMode);
  autowrapOff = true;
  WriteBesideQueue(AutowrapOffSequence, AutowrapOffLength);
}

// The main flow's put-back at the end: the queued screen goes out first,
// still in the program's mode (no output processing, autowrap off), then
// the settings, then autowrap.
void PutTerminalBack() {
  ownsTerminal = false;
  if (terminalFd < 0) return;
  FlushTerminal();
  if (modeChanged) SetMode(savedMode);
  modeChanged = false;
  if (!autowrapOff) return;
  // Queued before the flag is cleared: a break request in between sends
  // the sequence twice at worst, never not at all.
  HostWriteTerminal(TerminalHost, AutowrapOnSequence, AutowrapOnLength);
  autowrapOff = false;
  FlushTerminal();
}

// The keys typed before start-up that the old settings already took:
// complete lines in canonical mode, everything otherwise.
long QueuedInput() {
  int count = 0;
  return ioctl(terminalFd, FIONREAD, &count) == 0 ? count : 0;
}

termios ProgramMode(termios mode) {
  // Every key reaches the editor as typed: no echo, no line discipline, no
  // flow control, no CR translation, no literal-next; LF moves down only.
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  mode.c_lflag |= ISIG | NOFLSH;  // the interrupt key must not drop output
  mode.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  mode.c_oflag &= ~OPOST;
  // Only the interrupt key signals: quit and suspend arrive as codes.
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// Opens the controlling terminal, saves its settings and sets the
// program's mode without flushing typed-ahead keys (TCSANOW, not
// TCSAFLUSH: keys typed before the first question answer it), then turns
// autowrap off: the program keeps its own cursor.
bool OpenTerminal(TerminalInfo& info, const TerminalCharset&) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  info.failure = TerminalFailure::Terminal;
  bool usable = fd >= 0 && GetMode(fd, savedMode) == 0;
  if (usable) info.failure = TerminalFailure::WakeUpPipe;
  int error = usable ? OpenWakeUpPipe() : errno;
  if (!usable || error != 0) {
    info.openError = error;
    if (fd >= 0) close(fd);
    return false;
  }
  info.failure = TerminalFailure::None;
  terminalFd = fd;
  StartTerminalQueue(fd);
  info.eraseKey = savedMode.c_cc[VERASE];
  winsize size = {};
  if (ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    info.columns = size.ws_col;
    info.rows = size.ws_row;
  }
  info.typedAhead = QueuedInput();
  info.typedAheadEnterIsLineFeed = (savedMode.c_iflag & ICRNL) && !(savedMode.c_iflag & IGNCR);
  HandleTerminalSignals({ReleaseTerminal, TakeTerminal});
  programMode = ProgramMode(savedMode);
  modeChanged = true;
  ownsTerminal = true;
  if (SetMode(programMode) != 0) {
    info.openError = errno;
    info.failure = TerminalFailure::Mode;
    PutTerminalBack();
    return false;
  }
  autowrapOff = true;
  HostWriteTerminal(TerminalHost, AutowrapOffSequence, AutowrapOffLength);
  return true;
}

long Lost() {
  terminalLost = true;
  return HostGone;
}

// A key typed ahead is read at once; the queue goes out only before a
// wait, so that the user sees everything before being waited for.
long ReadTerminal(uint8_t* buffer, size_t capacity, int timeoutMs) {
  if (breakPending) return HostBreak;
  ssize_t ahead = read(terminalFd, buffer, capacity);
  if (ahead > 0) return ahead;
  if (ahead == 0 || (errno != EAGAIN && errno != EINTR)) return Lost();
  FlushTerminal();
  pollfd fds[2] = {{terminalFd, POLLIN, 0}, {WakeUpFd(), POLLIN, 0}};
  for (;;) {
    if (breakPending) return HostBreak;
    int ready = poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Lost();
    if (ready == 0) return HostTimedOut;
    if (fds[1].revents) {
      DrainWakeUps();
      continue;
    }
    ssize_t n = read(terminalFd, buffer, capacity);
    if (n > 0) return n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return Lost();
  }
}

// A run that ends once the terminal is gone ends as by its hang-up: the
// table file's last line names SIGHUP, as kill -HUP gives.
void ExitTerminal(int status) { ExitProcessAs(status, terminalLost ? "SIGHUP" : nullptr); }

void DiscardTerminalInput() {
  if (terminalFd < 0) return;
  while (tcflush(terminalFd, TCIFLUSH) != 0 && errno == EINTR) {
  }
}
}  // namespace

const Host TerminalHost = {
    StartProcess,    WriteBlockAtEnd, WriteStandardOutput, WriteStandardError,
    ExitTerminal,    OpenTerminal,    TerminalSpace,       TerminalCommit,
    nullptr,         FlushTerminal,   ReadTerminal,        DiscardTerminalInput,
    PutTerminalBack, nullptr,
};

}  // namespace mnk::host
