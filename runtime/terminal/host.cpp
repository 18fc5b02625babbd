// The host layer: the controlling terminal, the signals and the process.
// Nothing else in the program includes termios, signal or ioctl headers.
#include "runtime/terminal/host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/run_flags.h"

namespace {
// Opened non-blocking: no write waits except in a poll that lets the break
// requests in.
int terminalFd = -1;
termios savedMode;
// Set before the change they record, so a signal in between still puts
// the terminal back.
volatile sig_atomic_t modeChanged = false;
volatile sig_atomic_t autowrapOff = false;
int wakePipe[2] = {-1, -1};  // the signal handlers wake a waiting poll

constexpr char AutowrapOff[] = "\x1b[?7l";
constexpr char AutowrapOn[] = "\x1b[?7h";

// The output queue. [0, queueCommitted) holds whole updates, the screen as
// the program has drawn it; [0, queueWritten) of it is on the terminal.
// While the main flow writes the queue (flushing), a break request cannot
// know how much a write that has just returned took, so its handler only
// notes it and the flush ends the run when that write is counted: no byte
// goes out twice, none of an update still being put together.
char queue[TerminalQueueCapacity];
volatile sig_atomic_t queueCommitted = 0;
volatile sig_atomic_t queueWritten = 0;
volatile sig_atomic_t flushing = false;
volatile sig_atomic_t breakRequested = false;

// Async-signal-safe: writes committed bytes as long as the terminal takes
// them at once. Returns whether it stopped because the terminal would wait.
bool WriteCommittedNow() {
  while (queueWritten < queueCommitted) {
    ssize_t n = write(terminalFd, queue + queueWritten, size_t(queueCommitted - queueWritten));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;  // the terminal is gone: the rest is dropped
    queueWritten = static_cast<sig_atomic_t>(queueWritten + n);
  }
  return false;
}

// A break request lets the terminal take the committed updates for this
// long at most: one that reads at all has them at once, one that stopped
// reading must not hold up the end.
constexpr int BreakRequestWaitMs = 100;

// Async-signal-safe (clock_gettime, poll, write): the committed updates,
// waiting for the terminal no longer than BreakRequestWaitMs in all.
void WriteCommittedBeforeEnd() {
  timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (WriteCommittedNow()) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    pollfd ready = {terminalFd, POLLOUT, 0};
    if (waited >= BreakRequestWaitMs || poll(&ready, 1, int(BreakRequestWaitMs - waited)) == 0)
      return;
  }
}

void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= size_t(n);
  }
}

// Async-signal-safe when !wait. The queued screen goes out first, still in
// the program's mode (no output processing, autowrap off), then the
// settings, then autowrap. In a signal handler the wait for the terminal
// is short (WriteCommittedBeforeEnd).
void PutTerminalBack(bool wait) {
  if (terminalFd < 0) return;
  if (wait)
    HostFlushTerminal();
  else
    WriteCommittedBeforeEnd();
  if (modeChanged) tcsetattr(terminalFd, TCSANOW, &savedMode);
  modeChanged = false;
  if (!autowrapOff) return;
  if (!wait) {
    autowrapOff = false;
    (void)!write(terminalFd, AutowrapOn, sizeof AutowrapOn - 1);
    return;
  }
  // Queued before the flag is cleared: a break request in between sends
  // the sequence twice at worst, never not at all.
  HostWriteTerminal(AutowrapOn, sizeof AutowrapOn - 1);
  autowrapOff = false;
  HostFlushTerminal();
}

void WakeUp() {
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "", 1);
}

void DrainWakeUps() {
  char drain[16];
  while (read(wakePipe[0], drain, sizeof drain) > 0) {
  }
}

void OnInterrupt(int) {
  int saved = errno;
  breakPending = true;
  WakeUp();
  errno = saved;
}

// The system's break request: the run ends, writing nothing of its own;
// what the program had shown reaches the terminal if it can.
[[noreturn]] void EndForBreakRequest() {
  PutTerminalBack(false);
  _exit(255);
}

void OnBreakRequest(int) {
  if (!flushing) EndForBreakRequest();
  int saved = errno;
  breakRequested = true;  // the flush ends the run as soon as it can
  WakeUp();
  errno = saved;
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
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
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

char* HostTerminalSpace(size_t count) {
  if (TerminalQueueCapacity - size_t(queueCommitted) < count) HostFlushTerminal();
  return queue + queueCommitted;
}

void HostCommitTerminal(size_t count) {
  // The update's bytes are in the queue before the handler may see them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  queueCommitted = static_cast<sig_atomic_t>(queueCommitted + sig_atomic_t(count));
}

void HostWriteTerminal(const char* bytes, size_t count) {
  while (count > 0) {
    size_t part = count < TerminalQueueCapacity ? count : TerminalQueueCapacity;
    std::memcpy(HostTerminalSpace(part), bytes, part);
    HostCommitTerminal(part);
    bytes += part;
    count -= part;
  }
}

void HostFlushTerminal() {
  if (queueCommitted == 0) return;
  flushing = true;
  while (WriteCommittedNow()) {
    if (breakRequested) EndForBreakRequest();
    // The terminal is not reading: wait for it, or for a signal's wake-up
    // (one that came just before the poll is in the pipe).
    pollfd fds[2] = {{terminalFd, POLLOUT, 0}, {wakePipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) > 0 && fds[1].revents) DrainWakeUps();
  }
  queueCommitted = 0;
  queueWritten = 0;
  flushing = false;
  if (breakRequested) EndForBreakRequest();
}

long HostReadTerminal(uint8_t* buffer, size_t capacity, int timeoutMs) {
  HostFlushTerminal();  // the user sees everything before being waited for
  pollfd fds[2] = {{terminalFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  for (;;) {
    if (breakPending) return -1;
    int ready = poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -2;
    if (ready == 0) return 0;
    if (fds[1].revents) {
      DrainWakeUps();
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

void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}
