#include "runtime/host/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "runtime/base/run_flags.h"
#include "runtime/numbers/format_number.h"

using namespace mnk::base;
using namespace mnk::text;

namespace mnk::host {

namespace {
int wakePipe[2] = {-1, -1};
SignalTerminal terminal = {nullptr, nullptr};
OutputBlock* queueBlock = nullptr;  // the terminal's queue, drained by release
OutputBlock* endBlocks[3] = {};     // the table file, the plot file, standard output
int endBlockCount = 0;

volatile sig_atomic_t breakRequested = 0;  // the break request's signal, noted
volatile sig_atomic_t endSignal = 0;       // likewise a signal that ends the run
volatile sig_atomic_t interrupted = false;

// Set before the start it records: a handler that comes while the main flow
// sets it moves the start by a moment only.
volatile sig_atomic_t endWaitBegun = false;
timespec endWaitStart;

bool AnyBlockBusy() {
  if (queueBlock && queueBlock->busy) return true;
  for (int i = 0; i < endBlockCount; i++)
    if (endBlocks[i]->busy) return true;
  return false;
}

void WakeUp() {
  if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "", 1);
}

// The signal's name ("SIGTERM", "SIGRTMIN+3"), for the files' last lines;
// async-signal-safe, so a table of the program's own.
const char* SignalName(int signal) {
  struct Named {
    int signal;
    const char* name;
  };
  static const Named names[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
      {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},
      {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},   {SIGUSR1, "SIGUSR1"},
      {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"}, {SIGPIPE, "SIGPIPE"},
      {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGSTKFLT, "SIGSTKFLT"},
      {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"},
      {SIGPROF, "SIGPROF"}, {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},
      {SIGSYS, "SIGSYS"},
  };
  for (const Named& named : names)
    if (named.signal == signal) return named.name;
  if (signal < SIGRTMIN || signal > SIGRTMAX) return "a signal";
  if (signal == SIGRTMIN) return "SIGRTMIN";
  static char name[sizeof "SIGRTMIN+" + numbers::FormatIntegerMax] = "SIGRTMIN+";
  constexpr size_t At = sizeof "SIGRTMIN+" - 1;
  name[At + numbers::FormatInteger(signal - SIGRTMIN, name + At)] = '\0';
  return name;
}

// The end's one final wait, started by the first that needs it: a signal
// that comes on top of an end has only what is left of it.
const timespec& EndWaitStart() {
  if (!endWaitBegun) {
    clock_gettime(CLOCK_MONOTONIC, &endWaitStart);
    endWaitBegun = true;
  }
  return endWaitStart;
}

// The end's put-back: the terminal (its queue, its settings, autowrap),
// then the program's files, each finished as an end by cause.
void ReleaseAll(const char* cause) {
  const timespec& start = EndWaitStart();
  if (terminal.release) terminal.release(start);
  terminal = {nullptr, nullptr};
  for (int i = 0; i < endBlockCount; i++) {
    OutputBlock& block = *endBlocks[i];
    if (block.finish)
      block.finish(cause, start);
    else
      BlockDrain(block, start);
  }
}

// The system's break request: the run ends, writing nothing of its own;
// what the program had shown reaches the terminal if it can.
[[noreturn]] void EndForBreakRequest(int signal) {
  ReleaseAll(SignalName(signal));
  _exit(255);
}

// Any other signal that ends a process: the terminal is put back, then the
// signal's own default action ends it, so the parent sees that signal.
[[noreturn]] void EndBySignal(int signal) {
  ReleaseAll(SignalName(signal));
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

[[noreturn]] void EndAsNoted() {
  if (endSignal != 0) EndBySignal(endSignal);
  EndForBreakRequest(breakRequested);
}

void NoteEnd(volatile sig_atomic_t& request, int value) {
  int saved = errno;
  request = value;
  WakeUp();
  errno = saved;
}

// The faults come back the moment the handler returns, and abort() follows
// its signal with another: these end here, and a block being written is
// left to the write (BlockDrain skips it).
bool IsFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGABRT || signal == SIGTRAP || signal == SIGSYS;
}

// The signals the program's parent ignored (nohup; a background job of a
// shell without job control), found by the first install of each: that
// install hands back what it replaced.
sigset_t ignoredAtStart;
sigset_t installed;

// What the parent ignored stays ignored, as in every Unix program; a fault
// is still caught (the system does not let it be ignored), and a continue
// still takes the terminal again.
bool MayStayIgnored(int signal) { return !IsFault(signal) && signal != SIGCONT; }

void OnBreakRequest(int signal) {
  if (!AnyBlockBusy()) EndForBreakRequest(signal);
  NoteEnd(breakRequested, signal);
}

SignalFlag standardErrorBusy{0};

// SIGXFSZ raised by a write to a file that takes the file-size limit as a
// failure: the write returns EFBIG, and the file tells it.
bool SizeLimitOfAWrite(int signal) {
  if (signal != SIGXFSZ) return false;
  if (standardErrorBusy) return true;
  for (int i = 0; i < endBlockCount; i++)
    if (endBlocks[i]->sizeLimitFails && endBlocks[i]->busy) return true;
  return false;
}

void OnEndingSignal(int signal) {
  if (SizeLimitOfAWrite(signal)) return;
  if (!AnyBlockBusy() || IsFault(signal)) EndBySignal(signal);
  NoteEnd(endSignal, signal);
}

void OnInterrupt(int) {
  int saved = errno;
  breakPending = true;
  interrupted = true;
  WakeUp();
  errno = saved;
}

void SetAction(int signal, void (*handler)(int), int flags) {
  if (sigismember(&ignoredAtStart, signal) == 1) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // No handler runs inside another's put-back or take-over: the break
  // request not inside the interrupt handler's write, a continue not inside
  // the end's clean-up.
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) sigaddset(&action.sa_mask, s);
  struct sigaction before = {};
  sigaction(signal, &action, &before);
  if (sigismember(&installed, signal) == 1) return;
  sigaddset(&installed, signal);
  if (before.sa_handler != SIG_IGN || !MayStayIgnored(signal)) return;
  sigaddset(&ignoredAtStart, signal);
  sigaction(signal, &before, nullptr);  // the parent's choice again
}

// No SA_RESTART: a waiting poll returns at once with EINTR (the file and
// terminal calls retry on EINTR themselves).
void Handle(int signal, void (*handler)(int)) { SetAction(signal, handler, 0); }

// SIGTSTP from another program (the suspend key is disabled): the shell
// gets its terminal back as it was, then the stop is the default one.
void OnSuspend(int) {
  int saved = errno;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (terminal.release) terminal.release(now);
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
  if (terminal.take && !breakRequested && !endSignal) terminal.take();
  errno = saved;
}

// After a stop (SIGTSTP, or SIGSTOP and the shell's fg) the shell has put
// its own mode on the terminal: the program takes it again.
void OnContinue(int) {
  int saved = errno;
  if (terminal.take && !breakRequested && !endSignal) terminal.take();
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
}  // namespace

void InstallSignalHandlers() {
  Handle(SIGTERM, OnBreakRequest);
  Handle(SIGHUP, OnBreakRequest);
  // Before anything can block (the table file's open waits for a reader).
  Handle(SIGINT, OnInterrupt);
  signal(SIGPIPE, SIG_IGN);
  HandleEndingSignals();
}

int OpenWakeUpPipe() {
  if (wakePipe[0] >= 0) return 0;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) return 0;
  wakePipe[0] = wakePipe[1] = -1;
  return errno;
}

int WakeUpFd() { return wakePipe[0]; }

void DrainWakeUps() {
  char drain[16];
  while (read(wakePipe[0], drain, sizeof drain) > 0) {
  }
}

bool WaitForStandardInput() {
#if defined(__EMSCRIPTEN__)
  return !breakPending;  // node's streams have no poll: the read waits
#endif
  pollfd fds[2] = {{0, POLLIN, 0}, {WakeUpFd(), POLLIN, 0}};
  for (;;) {
    if (breakPending) return false;
    int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[0].revents) return true;
    DrainWakeUps();
  }
}

void WaitForStandardOutput() {
  pollfd fds[2] = {{1, POLLOUT, 0}, {WakeUpFd(), POLLIN, 0}};
  if (poll(fds, 2, -1) > 0 && fds[1].revents) DrainWakeUps();
}

void HandleTerminalSignals(const SignalTerminal& handlers) {
  terminal = handlers;
  Handle(SIGTSTP, OnSuspend);
  Handle(SIGCONT, OnContinue);
}

void WriteBlockAtEnd(OutputBlock& block) {
  for (int i = 0; i < endBlockCount; i++)
    if (endBlocks[i] == &block) return;
  endBlocks[endBlockCount++] = &block;
}

void FinishBlocksAtExit(int status, const char* cause) {
  char named[sizeof "exit status " + numbers::FormatIntegerMax] = "exit status ";
  constexpr size_t At = sizeof "exit status " - 1;
  named[At + numbers::FormatInteger(status & 0xFF, named + At)] = '\0';
  if (cause == nullptr) cause = named;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  for (int i = 0; i < endBlockCount; i++)
    if (endBlocks[i]->finish) endBlocks[i]->finish(status == 0 ? nullptr : cause, now);
}

void WritingStandardError(bool on) { standardErrorBusy = on; }

void SetQueueBlock(OutputBlock& queue) { queueBlock = &queue; }

void EndIfNoted() {
  if (breakRequested || endSignal) EndAsNoted();
}

const timespec* FinalWaitAfterInterrupt() { return interrupted ? &EndWaitStart() : nullptr; }

}  // namespace mnk::host
