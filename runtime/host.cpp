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
bool modeChanged = false;
bool autowrapOff = false;
int wakePipe[2] = {-1, -1};  // the interrupt handler wakes a waiting key read

struct sigaction savedInterrupt, savedTerminate, savedHangup, savedPipe;
bool handlersInstalled = false;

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

// Async-signal-safe: tcsetattr and write only.
void PutTerminalBack() {
  if (terminalFd < 0) return;
  if (autowrapOff) WriteAll(terminalFd, AutowrapOn, sizeof AutowrapOn - 1);
  autowrapOff = false;
  if (modeChanged) tcsetattr(terminalFd, TCSANOW, &savedMode);
  modeChanged = false;
}

void OnInterrupt(int) {
  int saved = errno;
  breakPending = true;
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "", 1);
  errno = saved;
}

// The system's break request: the run ends here, writing nothing.
void OnBreakRequest(int) {
  PutTerminalBack();
  _exit(255);
}

void Handle(int signal, void (*handler)(int), struct sigaction* saved) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a waiting read returns at once with EINTR.
  sigaction(signal, &action, saved);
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
  Handle(SIGTERM, OnBreakRequest, &savedTerminate);
  Handle(SIGHUP, OnBreakRequest, &savedHangup);
  Handle(SIGPIPE, SIG_IGN, &savedPipe);
  handlersInstalled = true;
}

bool HostOpenTerminal(TerminalInfo& info) {
  terminalFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminalFd < 0 || tcgetattr(terminalFd, &savedMode) != 0) return false;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  info.eraseKey = savedMode.c_cc[VERASE];
  winsize size = {};
  if (ioctl(terminalFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    info.columns = size.ws_col;
    info.rows = size.ws_row;
  }
  Handle(SIGINT, OnInterrupt, &savedInterrupt);
  // TCSANOW, not TCSAFLUSH: keys typed before the first question answer it.
  termios mode = ProgramMode(savedMode);
  modeChanged = true;
  return tcsetattr(terminalFd, TCSANOW, &mode) == 0;
}

void HostDisableAutowrap() {
  HostWriteTerminal(AutowrapOff, sizeof AutowrapOff - 1);
  autowrapOff = true;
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

void RestoreHost() {
  PutTerminalBack();
  if (!handlersInstalled) return;
  handlersInstalled = false;
  sigaction(SIGINT, &savedInterrupt, nullptr);
  sigaction(SIGTERM, &savedTerminate, nullptr);
  sigaction(SIGHUP, &savedHangup, nullptr);
  sigaction(SIGPIPE, &savedPipe, nullptr);
}

void HostWriteStandardOutput(const char* bytes, size_t count) { WriteAll(1, bytes, count); }

void HostWriteStandardError(const char* bytes, size_t count) { WriteAll(2, bytes, count); }

void HostExit(int status) { _exit(status); }
