// The page's host: the console is a terminal widget on a web page. The
// program's bytes go to it unchanged and its keys come back as a terminal
// sends them, through the functions the page gives the module
// (Module.mnkHost, see web/page.js). A wait for a key, and a pause now and
// then in a long stretch of output, give the page's thread back to the
// page (Asyncify): the page draws, takes keys and stays responsive while
// the program's stack waits.
#include <emscripten.h>

#include <string>

#include "runtime/base/run_flags.h"
#include "runtime/terminal/console.h"
#include "runtime/terminal/host.h"
#include "runtime/terminal/terminal_sequences.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::terminal;

// The page: the terminal's size (columns << 8 | rows), its output, its
// keys. The page sees the interrupt key (Ctrl-C) itself: it sets the flag
// at `interruptFlag` by the function it is given and wakes a wait; that
// byte is not a key.
EM_JS(int, PageOpen, (volatile void* interruptFlag),
      { return Module.mnkHost.open(function() { HEAP32[interruptFlag >> 2] = 1; }); });
EM_JS(void, PageWrite, (const char* bytes, size_t count),
      { Module.mnkHost.write(HEAPU8.slice(bytes, bytes + count)); });
// Standard error is no part of the screen: its lines go to the page's list
// of messages.
EM_JS(void, PageWriteError, (const char* bytes, size_t count),
      { Module.mnkHost.writeError(HEAPU8.slice(bytes, bytes + count)); });
EM_JS(int, PageTakeKeys, (uint8_t * buffer, size_t capacity),
      { return Module.mnkHost.take(HEAPU8.subarray(buffer, buffer + capacity)); });
EM_JS(void, PageDiscardKeys, (), { Module.mnkHost.discard(); });
// Resolves once keys or an interrupt are there (1), or after timeoutMs (0).
// The question waited at (UTF-8, empty at the final wait) lets the page say
// what the run waits for.
EM_ASYNC_JS(int, PageWaitForKeys, (int timeoutMs, const char* question),
            { return await Module.mnkHost.waitForKeys(timeoutMs, UTF8ToString(question)); });
// Lets the page run its own tasks (drawing, keys) for a moment.
EM_ASYNC_JS(void, PagePause, (), { await Module.mnkHost.pause(); });
// The run is over: the page is told its status, and the module's stack
// never resumes.
EM_ASYNC_JS(void, PageEnd, (int status), {
  Module.mnkHost.end(status);
  await new Promise(function(){});
});

namespace mnk::host {

namespace {
// Updates collect here and go to the page in large writes, as they go to a
// terminal: when the queue is full, before every wait and at the end.
char queue[TerminalQueueCapacity];
size_t queueCommitted = 0;
bool autowrapOff = false;

void Flush() {
  if (queueCommitted == 0) return;
  PageWrite(queue, queueCommitted);
  queueCommitted = 0;
}

// A long stretch of output (the largest table) is computed in slices of
// about this length, each followed by a pause in which the page draws what
// it has and takes keys, Ctrl-C among them.
constexpr double SliceMs = 20;
double sliceStart = 0;

void PauseIfTheSliceIsOver() {
  double now = emscripten_get_now();
  if (now - sliceStart < SliceMs) return;
  Flush();
  PagePause();
  sliceStart = emscripten_get_now();
}

// No signals reach a page (the only break is the interrupt key) and
// nothing can be closed in it.
void Start() {}

void WriteAtEnd(OutputBlock&) {}

char* Space(size_t count) {
  if (TerminalQueueCapacity - queueCommitted < count) Flush();
  return queue + queueCommitted;
}

void Commit(size_t count) {
  queueCommitted += count;
  PauseIfTheSliceIsOver();
}

bool Open(TerminalInfo& info, const TerminalCharset&) {
  int size = PageOpen(&breakPending);
  info.columns = size >> 8;
  info.rows = size & 0xFF;
  info.eraseKey = 0x7F;  // the widget's Backspace key sends DEL
  sliceStart = emscripten_get_now();
  autowrapOff = true;
  HostWriteTerminal(WebHost, AutowrapOffSequence, AutowrapOffLength);
  return true;
}

long Read(uint8_t* buffer, size_t capacity, int timeoutMs) {
  if (breakPending) return HostBreak;
  int ahead = PageTakeKeys(buffer, capacity);
  if (ahead > 0) return ahead;
  Flush();
  for (;;) {
    if (breakPending) return HostBreak;
    int n = PageTakeKeys(buffer, capacity);
    if (n > 0) return n;
    bool woken = PageWaitForKeys(timeoutMs, ConsoleQuestionShown().c_str()) != 0;
    sliceStart = emscripten_get_now();
    if (!woken) return PageTakeKeys(buffer, capacity);  // 0: the time ran out
  }
}

void DiscardInput() { PageDiscardKeys(); }

void Restore() {
  Flush();
  if (!autowrapOff) return;
  autowrapOff = false;
  HostWriteTerminal(WebHost, AutowrapOnSequence, AutowrapOnLength);
  Flush();
}

// Standard output is the page's terminal, as when the program runs in one.
void WriteStandardOutput(const char* bytes, size_t count) {
  Flush();
  PageWrite(bytes, count);
}

void WriteStandardError(const char* bytes, size_t count) { PageWriteError(bytes, count); }

void Exit(int status) {
  Flush();
  PageEnd(status);
  __builtin_trap();  // PageEnd does not come back
}
}  // namespace

const Host WebHost = {
    Start,
    WriteAtEnd,
    WriteStandardOutput,
    WriteStandardError,
    Exit,
    Open,
    Space,
    Commit,
    nullptr,
    Flush,
    Read,
    DiscardInput,
    Restore,
    nullptr,
};

}  // namespace mnk::host
