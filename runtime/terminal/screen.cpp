// The byte rules are written once, over an output: TerminalBytes makes
// the terminal's bytes, Cells keeps a screen of rows. Each names what the
// rules do (a beep, a step left, a carriage return, a line feed, a glyph);
// the cursor moves the same for both.
#include "runtime/terminal/screen.h"

#include <atomic>
#include <cstring>

#include "runtime/terminal/terminal_sequences.h"

namespace mnk::terminal {

namespace {
static_assert(sizeof ClearWindowSequence - 1 == ScreenClearBytes);

struct TerminalBytes {
  char* out;
  void Beep() { *out++ = '\a'; }
  void Left() { *out++ = '\b'; }
  void Return() { *out++ = '\r'; }
  // LF on the terminal: with output post-processing off it only moves
  // down, and in the bottom row the terminal scrolls, filling the new row
  // with the default colours (the program never sets any others).
  void LineFeed(Screen&) { *out++ = '\n'; }
  void Glyph(const Screen& screen, uint8_t byte) {
    std::memcpy(out, screen.charset->glyph[byte], MaxGlyphBytes);  // a fixed size: no call
    out += screen.charset->glyphLength[byte];
  }
};

// A row of a screen of rows is out and its cells cleared: counted, in that
// order for a signal handler.
void RowLeft(Screen& screen) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  screen.rowsLeft = screen.rowsLeft + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

struct Cells {
  void Beep() {}  // a beep has no picture
  void Left() {}
  void Return() {}
  // The row goes out as the cursor leaves it; the column stays.
  void LineFeed(Screen& screen) {
    screen.takeRow(screen.cells, size_t(screen.rowEnd), RowKind::Cells);
    std::memset(screen.cells, ' ', size_t(screen.rowEnd));
    screen.rowEnd = 0;
    RowLeft(screen);
  }
  void Glyph(Screen& screen, uint8_t byte) {
    screen.cells[screen.column] = byte;
    if (screen.column >= screen.rowEnd) screen.rowEnd = screen.column + 1;
  }
};

template <typename Output>
void LineFeed(Screen& screen, Output& output) {
  output.LineFeed(screen);
  if (screen.row < screen.rows - 1) screen.row++;
}

template <typename Output>
void Glyph(Screen& screen, uint8_t byte, Output& output) {
  output.Glyph(screen, byte);
  if (++screen.column < screen.columns) return;
  // The right column is filled: the cursor goes to the next row at once,
  // as on DOS. With autowrap off the terminal's cursor stays on the last
  // cell, so CR LF puts both cursors in the same place (and with autowrap
  // on, CR cancels the pending wrap, so the result is the same).
  output.Return();
  screen.column = 0;
  LineFeed(screen, output);
}

template <typename Output>
void WriteByte(Screen& screen, uint8_t byte, Output& output) {
  switch (byte) {
    case 0x07: output.Beep(); return;
    case 0x08:
      // At the left column the terminal would not move either, but it is
      // not asked: some terminals wrap back onto the row above.
      if (screen.column > 0) {
        output.Left();
        screen.column--;
      }
      return;
    case 0x0D:
      output.Return();
      screen.column = 0;
      return;
    case 0x0A: LineFeed(screen, output); return;
    default: Glyph(screen, byte, output);
  }
}

uint64_t Load8(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

bool PlainAscii(Screen& screen) {
  if (screen.plainChecked != screen.charset) {
    screen.plainChecked = screen.charset;
    screen.plainAscii = ShowsAsciiAsItself(*screen.charset);
  }
  return screen.plainAscii;
}

// The bytes that go out as they are: plain ones that end before the right
// column (the byte there wraps, which Glyph does), copied to `to` while
// they are counted. Returns their count; the scan and the copy are one
// pass, runs being short.
size_t CopyPlainRun(const Screen& screen, const uint8_t* bytes, size_t count, uint8_t* to) {
  int room = screen.columns - 1 - screen.column;
  if (room <= 0) return 0;
  if (count > size_t(room)) count = size_t(room);
  size_t n = 0;
  for (uint64_t word; n + 8 <= count && AllPlain(word = Load8(bytes + n)); n += 8)
    std::memcpy(to + n, &word, 8);
  for (; n < count && IsPlainByte(bytes[n]); n++) to[n] = bytes[n];
  return n;
}

// The length of the text of a row that ends in CR LF before the right
// column, or -1.
long RowTextBeforeRightColumn(const Screen& screen, const uint8_t* bytes, size_t count) {
  if (count < 2 || bytes[count - 2] != '\r' || bytes[count - 1] != '\n') return -1;
  long text = long(count) - 2;
  return text < long(screen.columns) - long(screen.column) ? text : -1;
}

// A plain row: bytes 20-7E that end before the right column, then CR LF.
// Its text needs no rule but the line feed at its end: the glyphs are the
// bytes, nothing wraps. Returns the length of its text, or -1 when it is
// not one; its bytes are copied to `to` (when given) while they are
// checked.
long PlainRowText(const Screen& screen, const uint8_t* bytes, size_t count, char* to) {
  if (RowTextBeforeRightColumn(screen, bytes, count) < 0) return -1;
  size_t text = count - 2;
  if (text < 8) {
    for (size_t n = 0; n < text; n++) {
      if (!IsPlainByte(bytes[n])) return -1;
      if (to) to[n] = char(bytes[n]);
    }
    return long(text);
  }
  // Whole words, the last one overlapping the one before it.
  for (size_t n = 0;; n += 8) {
    if (n + 8 > text) n = text - 8;
    uint64_t word = Load8(bytes + n);
    if (!AllPlain(word)) return -1;
    if (to) std::memcpy(to + n, &word, 8);
    if (n + 8 == text) return long(text);
  }
}

// A row that is not plain, or a part of one: byte by byte, runs of plain
// bytes copied into the cursor row's cells.
void ScreenWriteRowsByRules(Screen& screen, const uint8_t* bytes, size_t count) {
  Cells output;
  for (size_t i = 0; i < count;) {
    size_t run = CopyPlainRun(screen, bytes + i, count - i, screen.cells + screen.column);
    if (run == 0) {
      WriteByte(screen, bytes[i++], output);
      continue;
    }
    screen.column += int(run);
    if (screen.column > screen.rowEnd) screen.rowEnd = screen.column;
    i += run;
  }
}

// A plain row's terminal bytes are its own: CR goes to the left column and
// LF down or, in the bottom row, scrolls. Its text is at out already.
size_t EndPlainRow(Screen& screen, long text, char* out) {
  out[text] = '\r';
  out[text + 1] = '\n';
  screen.column = 0;
  if (screen.row < screen.rows - 1) screen.row++;
  return size_t(text) + 2;
}

// A plain row on a screen of rows, on a blank cursor row: its own cells.
void TakePlainRow(Screen& screen, const uint8_t* bytes, long text) {
  screen.takeRow(bytes, size_t(text), RowKind::Plain);
  RowLeft(screen);
  if (screen.row < screen.rows - 1) screen.row++;
}
}  // namespace

size_t ScreenWrite(Screen& screen, const uint8_t* bytes, size_t count, char* out) {
  if (!PlainAscii(screen)) return ScreenWriteByRules(screen, bytes, count, out);
  long text = PlainRowText(screen, bytes, count, out);
  if (text < 0) return ScreenWriteByRules(screen, bytes, count, out);
  return EndPlainRow(screen, text, out);
}

size_t ScreenWritePlainLine(Screen& screen, const uint8_t* bytes, size_t count, char* out) {
  long text = PlainAscii(screen) ? RowTextBeforeRightColumn(screen, bytes, count) : -1;
  if (text < 0) return ScreenWriteByRules(screen, bytes, count, out);
  std::memcpy(out, bytes, size_t(text));
  return EndPlainRow(screen, text, out);
}

size_t ScreenWriteByRules(Screen& screen, const uint8_t* bytes, size_t count, char* out) {
  TerminalBytes output{out};
  bool plain = PlainAscii(screen);
  for (size_t i = 0; i < count;) {
    size_t run =
        plain ? CopyPlainRun(screen, bytes + i, count - i, reinterpret_cast<uint8_t*>(output.out))
              : 0;
    if (run == 0) {
      WriteByte(screen, bytes[i++], output);
      continue;
    }
    output.out += run;
    screen.column += int(run);
    i += run;
  }
  return size_t(output.out - out);
}

size_t ScreenClear(Screen& screen, char* out) {
  std::memcpy(out, ClearWindowSequence, ScreenClearBytes);
  screen.column = 0;
  screen.row = 0;
  return ScreenClearBytes;
}

void ScreenWriteRows(Screen& screen, const uint8_t* bytes, size_t count) {
  // A plain row on a blank cursor row is its own cells: it goes out as it
  // is, with no copy.
  long text =
      screen.column == 0 && screen.rowEnd == 0 ? PlainRowText(screen, bytes, count, nullptr) : -1;
  if (text < 0) return ScreenWriteRowsByRules(screen, bytes, count);
  TakePlainRow(screen, bytes, text);
}

void ScreenWritePlainLineRows(Screen& screen, const uint8_t* bytes, size_t count) {
  long text = screen.column == 0 && screen.rowEnd == 0
                  ? RowTextBeforeRightColumn(screen, bytes, count)
                  : -1;
  if (text < 0) return ScreenWriteRowsByRules(screen, bytes, count);
  TakePlainRow(screen, bytes, text);
}

void ScreenClearRows(Screen& screen) {
  // Only the start clears, before anything is shown: a blank row, home.
  std::memset(screen.cells, ' ', sizeof screen.cells);
  screen.rowEnd = 0;
  screen.column = 0;
  screen.row = 0;
}

void ScreenFinishRows(Screen& screen) {
  screen.takeRow(screen.cells, size_t(screen.rowEnd), RowKind::CursorRow);
}

}  // namespace mnk::terminal
