#include "runtime/screen.h"

#include <cstring>

namespace {
constexpr char ClearSequence[] = "\x1b[m\x1b[H\x1b[2J";
static_assert(sizeof ClearSequence - 1 == ScreenClearBytes);

// LF on the terminal: with output post-processing off it only moves down,
// and in the bottom row the terminal scrolls, filling the new row with the
// default colours (the program never sets any others).
char* LineFeed(Screen& screen, char* out) {
  *out++ = '\n';
  if (screen.row < screen.rows - 1) screen.row++;
  return out;
}

char* Glyph(Screen& screen, uint8_t byte, char* out) {
  std::memcpy(out, screen.charset->glyph[byte], MaxGlyphBytes);  // a fixed size: no call
  out += screen.charset->glyphLength[byte];
  if (++screen.column < screen.columns) return out;
  // The right column is filled: the cursor goes to the next row at once,
  // as on DOS. With autowrap off the terminal's cursor stays on the last
  // cell, so CR LF puts both cursors in the same place (and with autowrap
  // on, CR cancels the pending wrap, so the result is the same).
  *out++ = '\r';
  screen.column = 0;
  return LineFeed(screen, out);
}

char* WriteByte(Screen& screen, uint8_t byte, char* out) {
  switch (byte) {
    case 0x07:
      *out++ = '\a';
      return out;
    case 0x08:
      // At the left column the terminal would not move either, but it is
      // not asked: some terminals wrap back onto the row above.
      if (screen.column > 0) {
        *out++ = '\b';
        screen.column--;
      }
      return out;
    case 0x0D:
      *out++ = '\r';
      screen.column = 0;
      return out;
    case 0x0A:
      return LineFeed(screen, out);
    default:
      return Glyph(screen, byte, out);
  }
}

bool IsPlain(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

bool PlainAscii(Screen& screen) {
  if (screen.plainChecked != screen.charset) {
    screen.plainChecked = screen.charset;
    screen.plainAscii = true;
    for (int b = 0x20; b < 0x7F; b++)
      if (screen.charset->glyphLength[b] != 1 || uint8_t(screen.charset->glyph[b][0]) != b)
        screen.plainAscii = false;
  }
  return screen.plainAscii;
}

// The bytes from `bytes` that go out as they are: plain ones that end
// before the right column (the byte there wraps, which Glyph does).
size_t PlainRun(const Screen& screen, const uint8_t* bytes, size_t count) {
  int room = screen.columns - 1 - screen.column;
  if (room <= 0) return 0;
  if (count > size_t(room)) count = size_t(room);
  size_t n = 0;
  while (n < count && IsPlain(bytes[n])) n++;
  return n;
}
}  // namespace

size_t ScreenWrite(Screen& screen, const uint8_t* bytes, size_t count, char* out) {
  char* start = out;
  bool plain = PlainAscii(screen);
  for (size_t i = 0; i < count;) {
    size_t run = plain ? PlainRun(screen, bytes + i, count - i) : 0;
    if (run == 0) {
      out = WriteByte(screen, bytes[i++], out);
      continue;
    }
    std::memcpy(out, bytes + i, run);
    out += run;
    screen.column += int(run);
    i += run;
  }
  return size_t(out - start);
}

size_t ScreenClear(Screen& screen, char* out) {
  // Default colours first: erasing fills with the current background.
  std::memcpy(out, ClearSequence, ScreenClearBytes);
  screen.column = 0;
  screen.row = 0;
  return ScreenClearBytes;
}
