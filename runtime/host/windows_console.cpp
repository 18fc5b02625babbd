// The console host on Windows: the console window itself (CONIN$ and
// CONOUT$, whatever the standard streams are), as the terminal host takes
// /dev/tty. The program's bytes are UTF-8 (the code pages are 65001 while
// it runs) and go to the console as UTF-16 by WriteConsoleW, so the
// Cyrillic letters are right whatever the console's code page; the keys
// come from ReadConsoleInputW as UTF-8. Margins do not wrap while the
// program keeps its own cursor. Modes and code pages are put back on every
// way out: the end, an exit, and an end by the control handler.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/run_flags.h"
#include "runtime/host/process.h"
#include "runtime/host/signals.h"
#include "runtime/terminal/host.h"

using namespace mnk::base;
using namespace mnk::terminal;

namespace mnk::host {

namespace {
HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE;
DWORD savedInputMode = 0, savedOutputMode = 0;
UINT savedInputPage = 0, savedOutputPage = 0;
volatile bool modeChanged = false;

char storage[TerminalQueueCapacity];
size_t queued = 0;
wchar_t wide[TerminalQueueCapacity];

// The keys read but not yet taken, as UTF-8.
// Each record gives at most KeyRecordBytes: a character of 4 bytes
// repeated at most 16 times.
constexpr size_t KeyRecordBytes = 4 * 16;
char keys[16 * KeyRecordBytes];
size_t keyStart = 0, keyEnd = 0;

// Set while the main thread writes the queue: the control handler, which
// holds that thread still, leaves the queue to it then.
volatile bool writing = false;

void WriteQueue() {
  if (queued == 0 || output == INVALID_HANDLE_VALUE) return;
  writing = true;
  int length = MultiByteToWideChar(CP_UTF8, 0, storage, int(queued), wide, int(sizeof wide / 2));
  queued = 0;
  for (int at = 0; at < length;) {
    DWORD written = 0;
    if (!WriteConsoleW(output, wide + at, DWORD(length - at), &written, nullptr) || written == 0)
      break;
    at += int(written);
  }
  writing = false;
}

void PutModesBack() {
  if (!modeChanged) return;
  modeChanged = false;
  SetConsoleMode(input, savedInputMode);
  SetConsoleMode(output, savedOutputMode);
}

void PutCodePagesBack() {
  if (savedOutputPage) SetConsoleOutputCP(savedOutputPage);
  if (savedInputPage) SetConsoleCP(savedInputPage);
  savedOutputPage = savedInputPage = 0;
}

// The control handler's put-back (the window closed, logoff, shutdown).
void ReleaseConsole(const timespec&) {
  if (!writing) WriteQueue();
  PutModesBack();
  PutCodePagesBack();
}

void StartConsoleProcess() {
  StartProcess();
  // Before the program's character set is chosen (from the output code
  // page): UTF-8, which every character of the screen has.
  savedOutputPage = GetConsoleOutputCP();
  savedInputPage = GetConsoleCP();
  if (savedOutputPage) SetConsoleOutputCP(CP_UTF8);
  if (savedInputPage) SetConsoleCP(CP_UTF8);
}

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

bool OpenConsole(TerminalInfo& info, const TerminalCharset&) {
  info.failure = TerminalFailure::Terminal;
  input = OpenConsoleFile(L"CONIN$");
  output = OpenConsoleFile(L"CONOUT$");
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(input, &savedInputMode) || !GetConsoleMode(output, &savedOutputMode)) {
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    input = output = INVALID_HANDLE_VALUE;
    info.openError = ENXIO;  // no console: as no controlling terminal
    return false;
  }
  info.failure = TerminalFailure::WakeUpPipe;
  if (int error = OpenWakeUpPipe()) {
    info.openError = error;
    return false;
  }
  info.failure = TerminalFailure::None;
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (GetConsoleScreenBufferInfo(output, &screen)) {
    info.columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    info.rows = screen.srWindow.Bottom - screen.srWindow.Top + 1;
  }
  info.eraseKey = 0x08;  // the Backspace key's character here
  HandleTerminalSignals({ReleaseConsole, nullptr});
  modeChanged = true;
  // Every key as typed, Ctrl-C to the control handler; the escape
  // sequences read, no wrap at the margin, LF moving down only.
  DWORD inputMode = ENABLE_PROCESSED_INPUT;
  DWORD outputMode =
      ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
  if (!SetConsoleMode(input, inputMode) ||
      (!SetConsoleMode(output, outputMode) && !SetConsoleMode(output, ENABLE_PROCESSED_OUTPUT))) {
    info.openError = EIO;
    info.failure = TerminalFailure::Mode;
    PutModesBack();
    return false;
  }
  return true;
}

char* ConsoleSpace(size_t count) {
  if (sizeof storage - queued < count) WriteQueue();
  return storage + queued;
}

void ConsoleCommit(size_t count) { queued += count; }

void FlushConsole() {
  EndIfNoted();
  WriteQueue();
}

// The character of a key pressed, as UTF-8; the keys without one (the
// cursor keys, the function keys, Shift alone) give none, as their
// sequences give none on a terminal. A pair of surrogates comes in two.
size_t KeyBytes(const KEY_EVENT_RECORD& key, char* out) {
  static wchar_t high = 0;
  wchar_t c = key.uChar.UnicodeChar;
  if (!key.bKeyDown || c == 0) return 0;
  wchar_t pair[2] = {c, 0};
  int count = 1;
  if (c >= 0xD800 && c < 0xDC00) {
    high = c;
    return 0;
  }
  if (c >= 0xDC00 && c < 0xE000) {
    if (!high) return 0;
    pair[0] = high;
    pair[1] = c;
    count = 2;
  }
  high = 0;
  size_t bytes = 0;
  WORD repeats = key.wRepeatCount < 1 ? 1 : key.wRepeatCount > 16 ? 16 : key.wRepeatCount;
  for (WORD repeat = 0; repeat < repeats; repeat++)
    bytes += size_t(WideCharToMultiByte(CP_UTF8, 0, pair, count, out + bytes, 8, nullptr, nullptr));
  return bytes;
}

// The keys waiting in the console's buffer, taken into keys.
bool TakeKeys() {
  DWORD count = 0;
  if (!GetNumberOfConsoleInputEvents(input, &count)) return false;
  INPUT_RECORD records[16];
  while (count > 0 && keyEnd == 0) {
    DWORD got = 0;
    if (!ReadConsoleInputW(input, records, count < 16 ? count : 16, &got) || got == 0) break;
    count -= got;
    for (DWORD i = 0; i < got; i++)
      if (records[i].EventType == KEY_EVENT)
        keyEnd += KeyBytes(records[i].Event.KeyEvent, keys + keyEnd);
  }
  return true;
}

long GiveKeys(uint8_t* buffer, size_t capacity) {
  size_t n = keyEnd - keyStart < capacity ? keyEnd - keyStart : capacity;
  std::memcpy(buffer, keys + keyStart, n);
  keyStart += n;
  if (keyStart == keyEnd) keyStart = keyEnd = 0;
  return long(n);
}

// A key typed ahead is read at once; the screen goes out before a wait.
long ReadConsoleKeys(uint8_t* buffer, size_t capacity, int timeoutMs) {
  if (breakPending) return HostBreak;
  if (keyEnd > keyStart) return GiveKeys(buffer, capacity);
  if (!TakeKeys()) return HostGone;
  if (keyEnd > keyStart) return GiveKeys(buffer, capacity);
  FlushConsole();
  DWORD waited = 0;
  for (;;) {
    if (breakPending) return HostBreak;
    DWORD slice = timeoutMs >= 0 && DWORD(timeoutMs) - waited < 20 ? DWORD(timeoutMs) - waited : 20;
    DWORD which = WaitForSingleObject(input, slice);
    if (breakPending) return HostBreak;
    if (which == WAIT_FAILED) return HostGone;
    if (!TakeKeys()) return HostGone;
    if (keyEnd > keyStart) return GiveKeys(buffer, capacity);
    waited += slice;
    if (timeoutMs >= 0 && waited >= DWORD(timeoutMs)) return HostTimedOut;
  }
}

void DiscardConsoleInput() {
  keyStart = keyEnd = 0;
  if (input != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input);
}

void PutConsoleBack() {
  WriteQueue();
  PutModesBack();
  PutCodePagesBack();
}

void ExitConsole(int status) {
  PutConsoleBack();
  ExitProcessAs(status, nullptr);
}
}  // namespace

const Host TerminalHost = {
    StartConsoleProcess, WriteBlockAtEnd, WriteStandardOutput,
    WriteStandardError,  ExitConsole,     OpenConsole,
    ConsoleSpace,        ConsoleCommit,   nullptr,
    FlushConsole,        ReadConsoleKeys, DiscardConsoleInput,
    PutConsoleBack,      nullptr,
};

}  // namespace mnk::host
