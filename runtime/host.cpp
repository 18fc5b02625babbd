// The host layer: the controlling terminal, the signals and the process.
// Nothing else in the program includes termios, signal or ioctl headers.
#include "runtime/host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/error_stop.h"

namespace {
int terminalFd = -1;
termios savedMode;
// Set before the change they record, so a signal in between still puts
// the terminal back.
volatile sig_atomic_t modeChanged = false;
volatile sig_atomic_t autowrapOff = false;
int wakePipe[2] = {-1, -1};  // the interrupt handler wakes a waiting key read

constexpr char AutowrapOff[] = "\x1b[?7l";
constexpr char AutowrapOn[] = "\x1b[?7h";

void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= size_t(n);
  }
}

// Async-signal-safe: tcsetattr, fcntl and write only. The settings go back
// first, since they do not wait for the terminal; in a signal handler the
// autowrap sequence is not waited for either (a terminal that stopped
// reading must not hold up the end).
void PutTerminalBack(bool wait) {
  if (terminalFd < 0) return;
  if (modeChanged) tcsetattr(terminalFd, TCSANOW, &savedMode);
  modeChanged = false;
  if (!autowrapOff) return;
  autowrapOff = false;
  if (!wait) fcntl(terminalFd, F_SETFL, fcntl(terminalFd, F_GETFL) | O_NONBLOCK);
  WriteAll(terminalFd, AutowrapOn, sizeof AutowrapOn - 1);
}

void OnInterrupt(int) {
  int saved = errno;
  breakPending = true;
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "", 1);
  errno = saved;
}

// The system's break request: the run ends here, writing nothing.
void OnBreakRequest(int) {
  PutTerminalBack(false);
  _exit(255);
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The break request must not run inside the interrupt handler's write,
  // nor the interrupt inside the break request's clean-up.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  // No SA_RESTART: a waiting poll returns at once with EINTR (the file
  // and terminal calls retry on EINTR themselves).
  sigaction(signal, &action, nullptr);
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
}  // namespace

void InstallBreakRequestHandlers() {
  Handle(SIGTERM, OnBreakRequest);
  Handle(SIGHUP, OnBreakRequest);
  signal(SIGPIPE, SIG_IGN);
}

bool HostOpenTerminal(TerminalInfo& info) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || tcgetattr(fd, &savedMode) != 0 || pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    info.openError = errno;
    if (fd >= 0) close(fd);
    return false;
  }
  terminalFd = fd;
  info.eraseKey = savedMode.c_cc[VERASE];
  winsize size = {};
  if (ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    info.columns = size.ws_col;
    info.rows = size.ws_row;
  }
  info.typedAhead = QueuedInput();
  info.typedAheadEnterIsLineFeed = (savedMode.c_iflag & ICRNL) && !(savedMode.c_iflag & IGNCR);
  Handle(SIGINT, OnInterrupt);
  // TCSANOW, not TCSAFLUSH: keys typed before the first question answer it.
  termios mode = ProgramMode(savedMode);
  modeChanged = true;
  if (tcsetattr(terminalFd, TCSANOW, &mode) == 0) return true;
  info.openError = errno;
  PutTerminalBack(true);
  return false;
}

void HostDisableAutowrap() {
  autowrapOff = true;
  HostWriteTerminal(AutowrapOff, sizeof AutowrapOff - 1);
}

void HostWriteTerminal(const char* bytes, size_t count) {
  if (terminalFd >= 0) WriteAll(terminalFd, bytes, count);
}

long HostReadTerminal(uint8_t* buffer, size_t capacity, int timeoutMs) {
  pollfd fds[2] = {{terminalFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  for (;;) {
    if (breakPending) return -1;
    int ready = poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -2;
    if (ready == 0) return 0;
    if (fds[1].revents) {
      char drain[16];
      while (read(wakePipe[0], drain, sizeof drain) > 0) {
      }
      continue;
    }
    ssize_t n = read(terminalFd, buffer, capacity);
    if (n > 0) return n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return -2;
  }
}

void HostDiscardTerminalInput() {
  if (terminalFd >= 0) tcflush(terminalFd, TCIFLUSH);
}

void RestoreHost() { PutTerminalBack(true); }

void HostWriteStandardOutput(const char* bytes, size_t count) { WriteAll(1, bytes, count); }

void HostWriteStandardError(const char* bytes, size_t count) { WriteAll(2, bytes, count); }

void HostExit(int status) { _exit(status); }
