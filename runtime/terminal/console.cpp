// The console: the screen on the controlling terminal, its keyboard, and the
// console input stream. The logic lives in the screen, key decoder and line
// editor modules; this file only wires them to the host layer.
#include "runtime/terminal/console.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "runtime/base/run_flags.h"
#include "runtime/base/run_hooks.h"
#include "runtime/base/system.h"
#include "runtime/terminal/host.h"
#include "runtime/terminal/key_decoder.h"
#include "runtime/terminal/line_editor.h"
#include "runtime/terminal/screen.h"
#include "runtime/text/console_output.h"

using namespace mnk::base;
using namespace mnk::text;

namespace mnk::terminal {

TextSource ConsoleInput;

namespace {
// The pause that tells a lone Esc from the start of an escape sequence.
constexpr int EscapePauseMs = 50;

const Host* host = nullptr;
TerminalInfo terminal;
TerminalCharset charset;
Screen screen;
KeyDecoder decoder;
LineEditor editor;
std::string echo;  // the line editor's answer to one key
bool inputClosed = false;
bool started = false;  // the end sequence may run before the terminal is open
// The question the next line answers (code page 866); empty at the final
// wait for Enter. A batch run names it when its input ends there.
std::string question;

// The terminal is read one byte at a time: what the program has not taken
// stays in the terminal's queue, so keys typed past the last line the run
// reads are left to the next program, as the keyboard buffer left them.
uint8_t keyBytes[1];
size_t keyPosition = 0, keyLength = 0;
// The program's own typed-ahead keys, taken before the host's.
std::string queuedKeys;
size_t queuedPosition = 0;

// The next of the program's own keys, or NoKey when none is left. They
// are decoded as the terminal's bytes are, but never as the bytes typed
// before start-up, which the host counts.
int NextQueuedKey() {
  while (queuedPosition < queuedKeys.size()) {
    long hostTypedAhead = decoder.typedAhead;
    decoder.typedAhead = 0;
    int key = KeyDecoderFeed(decoder, static_cast<uint8_t>(queuedKeys[queuedPosition++]));
    decoder.typedAhead = hostTypedAhead;
    if (breakPending) runHooks.breakStop();
    if (key != NoKey) return key;
  }
  return NoKey;
}

// Every call is one update of the terminal's output queue, or a few when
// the bytes could outgrow it; on a screen of rows, the rows it completes.
void Show(const uint8_t* bytes, size_t count) {
  if (screen.takeRow) return ScreenWriteRows(screen, bytes, count);
  constexpr size_t Part = TerminalQueueCapacity / ScreenBytesPerByte;
  while (count > 0) {
    size_t n = count < Part ? count : Part;
    host->commit(ScreenWrite(screen, bytes, n, host->space(n * ScreenBytesPerByte)));
    bytes += n;
    count -= n;
  }
}

void Show(std::string_view bytes) {
  Show(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The terminal went away without a hang-up signal: end as for one.
[[noreturn]] void TerminalGone() {
  RestoreHost();
  HostExit(255);
}

// A batch run's input ended: at the final wait that is its normal end,
// anywhere else the question is left unanswered.
[[noreturn]] void InputEnded() {
  if (question.empty()) runHooks.endProgram(0);
  std::string line = "mnk: the input ended at the question \"" + ConsoleQuestionShown() + "\"\n";
  HostWriteStandardError(line.data(), line.size());
  runHooks.endProgram(255);
  HostExit(255);  // endProgram does not return
}

// The next key code from the keyboard. The break test comes after a key is
// taken and before anyone acts on it; an interrupt also wakes the wait.
uint8_t ReadKey() {
  if (int key = NextQueuedKey(); key != NoKey) return static_cast<uint8_t>(key);
  for (;;) {
    while (keyPosition < keyLength) {
      int key = KeyDecoderFeed(decoder, keyBytes[keyPosition++]);
      if (breakPending) runHooks.breakStop();
      if (key != NoKey) return static_cast<uint8_t>(key);
    }
    int timeout = KeyDecoderWaitsForPause(decoder) ? EscapePauseMs : -1;
    long n = host->read(keyBytes, sizeof keyBytes, timeout);
    if (n == HostBreak) runHooks.breakStop();
    if (n == HostInputEnded) InputEnded();
    if (n < 0) TerminalGone();
    keyPosition = 0;
    keyLength = static_cast<size_t>(n);
    if (n == 0) {  // the pause came: a lone Esc is a key like any other
      int key = KeyDecoderPause(decoder);
      if (breakPending) runHooks.breakStop();
      if (key != NoKey) return static_cast<uint8_t>(key);
    }
  }
}

// The refill of ConsoleInput: one edited line, with its CR LF.
size_t ReadConsoleLine(TextSource& console) {
  if (inputClosed) return 0;
  LineEditorStart(editor);
  bool done = false;
  while (!done) {
    echo.clear();
    done = LineEditorKey(editor, ReadKey(), echo);
    Show(echo);
  }
  // The line's end is on the screen before the program acts on the line,
  // whatever that may wait for.
  host->flush();
  console.data = editor.stored;
  console.length = editor.lineLength;
  console.position = 0;
  return editor.lineLength;
}

void ShowStream(const uint8_t* bytes, size_t count) { Show(bytes, count); }

// A line known plain before its CR LF (at most the stream's capacity, well
// inside one update of the queue).
void ShowPlainLine(const uint8_t* bytes, size_t count) {
  static_assert(ConsoleOutputCapacity * ScreenBytesPerByte <= TerminalQueueCapacity);
  if (screen.takeRow) return ScreenWritePlainLineRows(screen, bytes, count);
  host->commit(ScreenWritePlainLine(screen, bytes, count, host->space(count * ScreenBytesPerByte)));
}

// Without a controlling terminal (run from a service, a pipe into ssh, a
// cron job) there is no console to hold the dialogue.
// The line names what failed: the terminal itself, or what the program
// needs beside it.
[[noreturn]] void NoTerminal(TerminalFailure failure, int error) {
  std::string line = "mnk: ";
  bool noTerminal = error == ENXIO || error == ENODEV || error == ENOTTY;
  if (failure == TerminalFailure::Terminal && noTerminal)
    line += "no controlling terminal: the program runs only in a terminal\n";
  else if (failure == TerminalFailure::WakeUpPipe)
    line +=
        std::string("cannot create the wake-up pipe for signals: ") + std::strerror(error) + "\n";
  else if (failure == TerminalFailure::Mode)
    line +=
        std::string("cannot set the mode of the terminal /dev/tty: ") + std::strerror(error) + "\n";
  else
    line += std::string("cannot use the terminal /dev/tty: ") + std::strerror(error) + "\n";
  RestoreHost();
  HostWriteStandardError(line.data(), line.size());
  HostExit(1);
}

// A console as at program start, also for a second run in one process (the
// tests and the fuzz targets run many).
void ResetConsole() {
  ConsoleInput = TextSource{};
  host = &CurrentHost();
  terminal = TerminalInfo{};
  screen = Screen{};
  decoder = KeyDecoder{};
  editor = LineEditor{};
  inputClosed = started = false;
  question.clear();
  keyPosition = keyLength = 0;
  queuedKeys.clear();
  queuedPosition = 0;
}
}  // namespace

void StartConsole() {
  ResetConsole();
  setlocale(LC_CTYPE, "");
  BuildTerminalCharset(CurrentSystem().codeset(), charset);
  if (!host->open(terminal, charset)) NoTerminal(terminal.failure, terminal.openError);
  screen.columns = terminal.columns;
  screen.rows = terminal.rows;
  screen.charset = &charset;
  screen.takeRow = host->takeRow;
  if (host->watchRows) host->watchRows(screen);
  decoder.charset = &charset;
  decoder.eraseKey = terminal.eraseKey;
  decoder.typedAhead = terminal.typedAhead;
  decoder.typedAheadEnterIsLineFeed = terminal.typedAheadEnterIsLineFeed;
  ConsoleInput.refill = ReadConsoleLine;
  SetConsoleSink(ShowStream);
  SetPlainLineSink(ShowPlainLine);
  started = true;
}

void TypeAhead(std::string_view bytes) {
  queuedKeys = bytes;
  queuedPosition = 0;
}

void SetConsoleQuestion(std::string_view cp866Text) { question = cp866Text; }

std::string ConsoleQuestionShown() { return ConsoleTextShown(question); }

std::string ConsoleTextShown(std::string_view cp866Text) {
  std::string shown;
  for (uint8_t byte : cp866Text) shown.append(charset.glyph[byte], charset.glyphLength[byte]);
  return shown;
}

void WriteAtCursor(const char* bytes, size_t count) {
  Show(reinterpret_cast<const uint8_t*>(bytes), count);
}

void FinishConsole() {
  if (!started || !screen.takeRow) return;
  ScreenFinishRows(screen);
  host->restore();
}

void ClearScreen() {
  if (screen.takeRow) return ScreenClearRows(screen);
  host->commit(ScreenClear(screen, host->space(ScreenClearBytes)));
}

void FlushConsole() {
  if (started) host->flush();
}

void DiscardPendingInput(TextSource& console) {
  console.position = console.length;
  LineEditorForgetRecall(editor);
}

void CloseConsoleInput() {
  ConsoleInput.position = ConsoleInput.length;
  inputClosed = true;
}

void WriteBreakMark() {
  if (started) Show("^C\r\n");
}

void DiscardTypedAheadKeys() {
  if (started) host->discardInput();
  keyPosition = keyLength = 0;
  queuedKeys.clear();
  queuedPosition = 0;
  decoder.state = KeyState::Ground;
  decoder.typedAhead = 0;
}

}  // namespace mnk::terminal
