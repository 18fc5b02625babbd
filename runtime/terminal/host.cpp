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

#include "runtime/base/run_flags.h"
#include "runtime/terminal/terminal_sequences.h"
#include "runtime/base/elapsed_time.h"

namespace {
// Opened non-blocking: no write waits except in a poll that lets the break
// requests in.
int terminalFd = -1;
termios savedMode;
termios programMode;
// Set before the change they record, so a signal in between still puts
// the terminal back.
volatile sig_atomic_t modeChanged = false;
volatile sig_atomic_t autowrapOff = false;
// From start-up to the end the terminal is the program's: a continue after
// a stop takes it again. The end clears it before it puts the terminal back.
volatile sig_atomic_t holding = false;
// A continue came while the main flow was writing the queue: the flush
// sends autowrap off before its next write.
volatile sig_atomic_t autowrapToResend = false;
int wakePipe[2] = {-1, -1};  // the signal handlers wake a waiting poll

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
volatile sig_atomic_t endSignal = 0;  // likewise a signal that ends the run
LastWords lastWords[2] = {};          // by LastWordsOf

bool LastWordsBusy() {
  for (const LastWords& words : lastWords)
    if (words.busy && words.busy()) return true;
  return false;
}

void SayLastWords() {
  for (const LastWords& words : lastWords)
    if (words.write) words.write();
}

// The queue goes out while the program computes: once this much more is
// committed, the pending bytes are offered to the terminal without waiting.
// The wait comes only when the queue has no room for the next update.
constexpr size_t EagerWrite = 4096;
size_t offerAt = EagerWrite;  // the committed count of the next offer
// Set when the terminal took a write only in part, cleared when poll finds
// it ready: it is asked before it is offered more, never refused a write.
bool terminalFull = false;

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

// The end (a break request, an ending signal, Ctrl-Break) lets the terminal
// take its last bytes (the committed updates, then the sequences that put
// it back) for this long at most: one that reads at all has them at once,
// one that is behind (a slow link, a paused window) catches up, one that
// stopped reading must not hold up the end.
constexpr int FinalWaitMs = 1000;

// An end has one final wait, started by the handler's put-back or by the
// first wait for the terminal after a Ctrl-Break: a signal that comes on
// top of such an end has only what is left of it. Async-signal-safe; a
// handler that comes while the main flow sets the start moves it by a
// moment only.
volatile sig_atomic_t endWaitBegun = false;
timespec endWaitStart;

const timespec& EndWaitStart() {
  if (!endWaitBegun) {
    clock_gettime(CLOCK_MONOTONIC, &endWaitStart);
    endWaitBegun = true;
  }
  return endWaitStart;
}

// Ctrl-Break came: the run is ending (the break stop clears breakPending
// before its last writes, this stays).
volatile sig_atomic_t interrupted = false;

// Async-signal-safe (clock_gettime, poll): waits for the terminal to take
// output; false once the final wait is over.
bool WaitForTerminal(const timespec& start) {
  long left = FinalWaitMs - MsSince(start);
  if (left <= 0) return false;
  pollfd ready = {terminalFd, POLLOUT, 0};
  int n = poll(&ready, 1, int(left));
  return n > 0 || (n < 0 && errno == EINTR);
}

void WriteCommittedBefore(const timespec& start) {
  while (WriteCommittedNow())
    if (!WaitForTerminal(start)) return;
}

void WriteBefore(const char* bytes, size_t count, const timespec& start) {
  while (count > 0) {
    ssize_t n = write(terminalFd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= size_t(n);
    } else if (n == 0 || (errno != EINTR && (errno != EAGAIN || !WaitForTerminal(start)))) {
      return;  // the terminal is gone, or it did not catch up in time
    }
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

// The signal handlers' put-back, async-signal-safe: the committed screen
// first when the main flow is not writing it (withQueue), still in the
// program's mode, then the settings, then autowrap, all within the final
// wait that runs from start.
void ReleaseTerminal(bool withQueue, const timespec& start) {
  if (terminalFd < 0) return;
  if (withQueue) WriteCommittedBefore(start);
  if (modeChanged) tcsetattr(terminalFd, TCSANOW, &savedMode);
  modeChanged = false;
  if (!autowrapOff) return;
  autowrapOff = false;
  WriteBefore(AutowrapOnSequence, AutowrapOnLength, start);
}

// The main flow's put-back at the end: the queued screen goes out first,
// still in the program's mode (no output processing, autowrap off), then
// the settings, then autowrap.
void PutTerminalBack() {
  holding = false;
  if (terminalFd < 0) return;
  HostFlushTerminal();
  if (modeChanged) tcsetattr(terminalFd, TCSANOW, &savedMode);
  modeChanged = false;
  if (!autowrapOff) return;
  // Queued before the flag is cleared: a break request in between sends
  // the sequence twice at worst, never not at all.
  HostWriteTerminal(AutowrapOnSequence, AutowrapOnLength);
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
  interrupted = true;
  WakeUp();
  errno = saved;
}

void SetAction(int signal, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // No handler runs inside another's put-back or take-over: the break
  // request not inside the interrupt handler's write, a continue not inside
  // the end's clean-up.
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) sigaddset(&action.sa_mask, s);
  sigaction(signal, &action, nullptr);
}

// No SA_RESTART: a waiting poll returns at once with EINTR (the file and
// terminal calls retry on EINTR themselves).
void Handle(int signal, void (*handler)(int)) { SetAction(signal, handler, 0); }

// The system's break request: the run ends, writing nothing of its own;
// what the program had shown reaches the terminal if it can.
[[noreturn]] void EndForBreakRequest() {
  holding = false;
  ReleaseTerminal(true, EndWaitStart());
  SayLastWords();
  _exit(255);
}

// Any other signal that ends a process: the terminal is put back, then the
// signal's own default action ends it, so the parent sees that signal.
[[noreturn]] void EndBySignal(int signal, bool withQueue) {
  holding = false;
  ReleaseTerminal(withQueue, EndWaitStart());
  SayLastWords();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action ends the process
}

// Signals the flush in progress: it ends the run as soon as its write is
// counted (see the queue's comment).
void EndAfterTheWrite(volatile sig_atomic_t& request, int value) {
  int saved = errno;
  request = value;
  WakeUp();
  errno = saved;
}

void OnBreakRequest(int) {
  if (!flushing && !LastWordsBusy()) EndForBreakRequest();
  EndAfterTheWrite(breakRequested, true);
}

// The faults come back the moment the handler returns, and abort() follows
// its signal with another: these end here, the queue left to the flush.
bool IsFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGABRT || signal == SIGTRAP || signal == SIGSYS;
}

void OnEndingSignal(int signal) {
  if (!flushing && !LastWordsBusy()) EndBySignal(signal, true);
  if (IsFault(signal)) EndBySignal(signal, !flushing);
  EndAfterTheWrite(endSignal, signal);
}

[[noreturn]] void EndAsRequested() {
  if (endSignal != 0) EndBySignal(endSignal, true);
  EndForBreakRequest();
}

// Async-signal-safe: the program's mode again, and autowrap off (at once,
// or by the flush when the main flow is writing the queue).
void TakeTerminal() {
  if (!holding || terminalFd < 0 || breakRequested || endSignal) return;  // ending anyway
  modeChanged = true;
  tcsetattr(terminalFd, TCSANOW, &programMode);
  autowrapOff = true;
  if (flushing) {
    autowrapToResend = true;
    return;
  }
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  WriteBefore(AutowrapOffSequence, AutowrapOffLength, start);
}

// SIGTSTP from another program (the suspend key is disabled): the shell
// gets its terminal back as it was, then the stop is the default one.
void OnSuspend(int) {
  int saved = errno;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  ReleaseTerminal(!flushing, now);
  SetAction(SIGTSTP, SIG_DFL, 0);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(SIGTSTP);  // stopped here, until SIGCONT
  sigprocmask(SIG_BLOCK, &just, nullptr);
  Handle(SIGTSTP, OnSuspend);
  // Under a parent without job control the stop is not made (an orphaned
  // process group): the run goes on at once, in its own mode.
  TakeTerminal();
  errno = saved;
}

// After a stop (SIGTSTP, or SIGSTOP and the shell's fg) the shell has put
// its own mode on the terminal: the program takes it again.
void OnContinue(int) {
  int saved = errno;
  TakeTerminal();
  errno = saved;
}

// Room to handle a fault of the stack itself.
alignas(16) char signalStack[64 * 1024];

void HandleEndingSignals() {
  stack_t stack = {};
  stack.ss_sp = signalStack;
  stack.ss_size = sizeof signalStack;
  sigaltstack(&stack, nullptr);
  int endings[] = {SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                   SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU,
                   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
  for (int signal : endings) SetAction(signal, OnEndingSignal, SA_ONSTACK);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; signal++)
    SetAction(signal, OnEndingSignal, SA_ONSTACK);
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
  HandleEndingSignals();
}

bool HostOpenTerminal(TerminalInfo& info) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  info.failure = TerminalFailure::Terminal;
  bool usable = fd >= 0 && tcgetattr(fd, &savedMode) == 0;
  if (usable) info.failure = TerminalFailure::WakeUpPipe;
  if (!usable || pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    info.openError = errno;
    if (fd >= 0) close(fd);
    return false;
  }
  info.failure = TerminalFailure::None;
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
  Handle(SIGTSTP, OnSuspend);
  Handle(SIGCONT, OnContinue);
  // TCSANOW, not TCSAFLUSH: keys typed before the first question answer it.
  programMode = ProgramMode(savedMode);
  modeChanged = true;
  holding = true;
  if (tcsetattr(terminalFd, TCSANOW, &programMode) == 0) return true;
  info.openError = errno;
  info.failure = TerminalFailure::Mode;
  PutTerminalBack();
  return false;
}

void HostDisableAutowrap() {
  autowrapOff = true;
  HostWriteTerminal(AutowrapOffSequence, AutowrapOffLength);
}

namespace {
// The main flow's work on the queue runs with `flushing` set: a signal that
// ends the run meanwhile is noted and ends it when the work is done.
void BeginQueueWork() { flushing = true; }

void EndQueueWork() {
  if (queueWritten == queueCommitted) {
    queueCommitted = 0;
    queueWritten = 0;
  }
  flushing = false;
  if (breakRequested || endSignal) EndAsRequested();
}

// Within queue work: one write of the pending bytes, when the terminal may
// take it (autowrap off first, after a continue). Returns false when it
// takes nothing now.
bool OfferPending() {
  if (breakRequested || endSignal) EndAsRequested();
  if (autowrapToResend) {
    autowrapToResend = false;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    WriteBefore(AutowrapOffSequence, AutowrapOffLength, start);
  }
  size_t pending = size_t(queueCommitted - queueWritten);
  if (pending == 0) return true;
  if (terminalFull) {
    pollfd ready = {terminalFd, POLLOUT, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    terminalFull = false;  // ready, or gone: the write tells
  }
  ssize_t n = write(terminalFd, queue + queueWritten, pending);
  if (n < 0 && errno == EINTR) return true;
  if (n < 0 && errno == EAGAIN) {
    terminalFull = true;
    return false;
  }
  if (n <= 0) n = ssize_t(pending);  // the terminal is gone: the rest is dropped
  queueWritten = static_cast<sig_atomic_t>(queueWritten + n);
  terminalFull = size_t(n) < pending;
  return true;
}

// Within queue work: until the terminal takes more, or a signal wakes the
// wait (one that came just before the poll is in the pipe). After a
// Ctrl-Break only within the end's final wait: once it is over, what the
// terminal has not taken is given up.
void WaitUntilTerminalTakes() {
  if (breakRequested || endSignal) EndAsRequested();
  int timeout = -1;
  if (interrupted) {
    long left = FinalWaitMs - MsSince(EndWaitStart());
    if (left <= 0) {
      queueWritten = queueCommitted;
      return;
    }
    timeout = int(left);
  }
  pollfd fds[2] = {{terminalFd, POLLOUT, 0}, {wakePipe[0], POLLIN, 0}};
  if (poll(fds, 2, timeout) <= 0) return;
  if (fds[1].revents) DrainWakeUps();
  if (fds[0].revents) terminalFull = false;
}
}  // namespace

// A full queue goes out whole before more is put in: a signal that comes
// while it waits then has no more than the terminal has room for left to
// write.
char* HostTerminalSpace(size_t count) {
  if (TerminalQueueCapacity - size_t(queueCommitted) < count) HostFlushTerminal();
  return queue + queueCommitted;
}

void HostCommitTerminal(size_t count) {
  // The update's bytes are in the queue before the handler may see them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  queueCommitted = static_cast<sig_atomic_t>(queueCommitted + sig_atomic_t(count));
  if (size_t(queueCommitted) < offerAt) return;
  BeginQueueWork();
  OfferPending();
  offerAt = size_t(queueCommitted) + EagerWrite;
  EndQueueWork();
}

void HostFlushTerminal() {
  if (queueCommitted == 0) return;
  BeginQueueWork();
  while (queueWritten < queueCommitted)
    if (!OfferPending()) WaitUntilTerminalTakes();
  offerAt = EagerWrite;
  EndQueueWork();
}

long HostReadTerminal(uint8_t* buffer, size_t capacity, int timeoutMs) {
  if (breakPending) return -1;
  // A key typed ahead is read at once; the queue goes out only before a
  // wait, so that the user sees everything before being waited for.
  ssize_t ahead = read(terminalFd, buffer, capacity);
  if (ahead > 0) return ahead;
  if (ahead == 0 || (errno != EAGAIN && errno != EINTR)) return -2;  // gone
  HostFlushTerminal();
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

void RestoreHost() { PutTerminalBack(); }

void HostSetLastWords(LastWordsOf whose, LastWords words) { lastWords[int(whose)] = words; }

void HostEndIfRequested() {
  if (breakRequested || endSignal) EndAsRequested();
}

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
