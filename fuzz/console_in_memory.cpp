// In-memory versions of the functions of runtime/console.h and
// runtime/host.h. When the typed keys run out the user presses Ctrl-Break,
// since a real console would wait for ever.
#include "console_in_memory.h"

#include <cstdlib>

#include "runtime/terminal/console.h"
#include "runtime/text/console_output.h"
#include "runtime/error_stop.h"
#include "runtime/terminal/host.h"
#include "runtime/terminal/line_editor.h"

MemoryConsole memoryConsole;
TextSource ConsoleInput;

namespace {
LineEditor editor;

// As the real key read: the break test comes after a key is taken.
uint8_t ReadKey() {
  if (memoryConsole.keys.empty()) breakPending = true;
  uint8_t key = memoryConsole.keys.empty() ? 0x03 : uint8_t(memoryConsole.keys[0]);
  if (!memoryConsole.keys.empty()) memoryConsole.keys.remove_prefix(1);
  if (key == 0x03) breakPending = true;
  if (breakPending) BreakStop();
  return key;
}

size_t ReadConsoleLine(TextSource& console) {
  if (memoryConsole.inputClosed) return 0;
  LineEditorStart(editor);
  std::string echo;
  while (!LineEditorKey(editor, ReadKey(), echo)) {
  }
  memoryConsole.screen += echo;
  console.data = editor.stored;
  console.length = editor.lineLength;
  console.position = 0;
  return editor.lineLength;
}

void CollectScreen(const uint8_t* bytes, size_t count) {
  memoryConsole.screen.append(reinterpret_cast<const char*>(bytes), count);
}
}  // namespace

void ResetMemoryConsole(std::string_view keys) {
  memoryConsole = MemoryConsole{};
  memoryConsole.keys = keys;
  editor = LineEditor{};
  ConsoleInput = TextSource{};
  pendingIoError = 0;
  breakPending = false;
  SetEndHooks({[](const char* bytes, size_t count) { memoryConsole.standardOutput.append(bytes, count); },
               [](int status) { throw RunEnd{status}; }});
}

void StartConsole() {
  ConsoleInput.refill = ReadConsoleLine;
  SetConsoleSink(CollectScreen);
  memoryConsole.started = true;
}

void ClearScreen() { memoryConsole.screen += "<clear>"; }

// The options are not fuzzed: the run is always the terminal's.
void StartBatchConsole(void (*)(uint16_t)) { StartConsole(); }
void SetConsoleQuestion(std::string_view) {}
void WriteAtCursor(const char* bytes, size_t count) { memoryConsole.screen.append(bytes, count); }
void FinishBatchConsole() {}

void DiscardPendingInput(TextSource& console) {
  console.position = console.length;
  LineEditorForgetRecall(editor);
}

void CloseConsoleInput() {
  ConsoleInput.position = ConsoleInput.length;
  memoryConsole.inputClosed = true;
}

void WriteBreakMark() {
  if (memoryConsole.started) memoryConsole.screen += "^C\r\n";
}

void DiscardTypedAheadKeys() { memoryConsole.keys = {}; }

void InstallBreakRequestHandlers() {}
void KeepStandardStreamsOpen() {}
bool HostOpenTerminal(TerminalInfo&) { return true; }
void HostWriteTerminal(const char*, size_t) {}
void HostDisableAutowrap() {}
long HostReadTerminal(uint8_t*, size_t, int) { return -1; }
void HostDiscardTerminalInput() {}
void RestoreHost() { memoryConsole.hostRestored = true; }
void HostWriteStandardOutput(const char* bytes, size_t count) {
  memoryConsole.standardOutput.append(bytes, count);
}
void HostWriteStandardError(const char*, size_t) {}
// The end hooks throw; reaching the real exit means the end sequence was
// bypassed.
void HostExit(int) { std::abort(); }

// The terminal's output queue: nothing reaches a terminal here.
void FlushConsole() {}
char* HostTerminalSpace(size_t count) {
  static std::string space;
  space.resize(count);
  return space.data();
}
void HostCommitTerminal(size_t) {}
void HostFlushTerminal() {}
