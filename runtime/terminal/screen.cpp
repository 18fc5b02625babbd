#include "runtime/terminal/screen.h"

#include <cstring>

#include "runtime/terminal/terminal_sequences.h"

namespace {
static_assert(sizeof ClearWindowSequence - 1 == ScreenClearBytes);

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
    case 0x07: *out++ = '\a'; return out;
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
    case 0x0A: return LineFeed(screen, out);
    default: return Glyph(screen, byte, out);
  }
}

bool IsPlain(uint8_t byte) { return uint8_t(byte - 0x20) < 0x5F; }

uint64_t Load8(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

// Whether all eight bytes are 20-7E, eight at once: a byte below 80 gets
// its top bit from +60 exactly when it is 20 or more, and from +01 exactly
// when it is 7F; a byte with its top bit set fails anyway, whatever its
// carries did to the others.
bool AllPlain(uint64_t word) {
  constexpr uint64_t Ones = 0x0101010101010101, Tops = 0x8080808080808080;
  return ((word | ~(word + 0x60 * Ones) | (word + Ones)) & Tops) == 0;
}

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

// Copies the bytes that go out as they are: plain ones that end before the
// right column (the byte there wraps, which Glyph does). Returns their
// count; the scan and the copy are one pass, runs being short.
size_t CopyPlainRun(const Screen& screen, const uint8_t* bytes, size_t count, char* out) {
  int room = screen.columns - 1 - screen.column;
  if (room <= 0) return 0;
  if (count > size_t(room)) count = size_t(room);
  size_t n = 0;
  for (uint64_t word; n + 8 <= count && AllPlain(word = Load8(bytes + n)); n += 8)
    std::memcpy(out + n, &word, 8);
  for (; n < count && IsPlain(bytes[n]); n++) out[n] = char(bytes[n]);
  return n;
}

// A plain row: bytes 20-7E that end before the right column, then CR LF.
// Its terminal bytes are its own: the glyphs are the bytes, nothing wraps,
// CR goes to the left column and LF down or, in the bottom row, scrolls.
// They are copied while they are checked; false when they are not one.
bool CopyPlainRow(Screen& screen, const uint8_t* bytes, size_t count, char* out) {
  if (count < 2 || bytes[count - 2] != '\r' || bytes[count - 1] != '\n') return false;
  size_t text = count - 2;
  if (long(text) >= long(screen.columns) - long(screen.column) || !PlainAscii(screen)) return false;
  if (text < 8) {
    for (size_t n = 0; n < text; n++) {
      if (!IsPlain(bytes[n])) return false;
      out[n] = char(bytes[n]);
    }
  } else {
    // Whole words, the last one overlapping the one before it.
    for (size_t n = 0;; n += 8) {
      if (n + 8 > text) n = text - 8;
      uint64_t word = Load8(bytes + n);
      if (!AllPlain(word)) return false;
      std::memcpy(out + n, &word, 8);
      if (n + 8 == text) break;
    }
  }
  out[text] = '\r';
  out[text + 1] = '\n';
  screen.column = 0;
  if (screen.row < screen.rows - 1) screen.row++;
  return true;
}
}  // namespace

size_t ScreenWrite(Screen& screen, const uint8_t* bytes, size_t count, char* out) {
  if (CopyPlainRow(screen, bytes, count, out)) return count;
  return ScreenWriteByRules(screen, bytes, count, out);
}

size_t ScreenWriteByRules(Screen& screen, const uint8_t* bytes, size_t count, char* out) {
  char* start = out;
  bool plain = PlainAscii(screen);
  for (size_t i = 0; i < count;) {
    size_t run = plain ? CopyPlainRun(screen, bytes + i, count - i, out) : 0;
    if (run == 0) {
      out = WriteByte(screen, bytes[i++], out);
      continue;
    }
    out += run;
    screen.column += int(run);
    i += run;
  }
  return size_t(out - start);
}

size_t ScreenClear(Screen& screen, char* out) {
  std::memcpy(out, ClearWindowSequence, ScreenClearBytes);
  screen.column = 0;
  screen.row = 0;
  return ScreenClearBytes;
}
