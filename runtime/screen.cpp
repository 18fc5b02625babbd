#include "runtime/screen.h"

namespace {
// LF on the terminal: with output post-processing off it only moves down,
// and in the bottom row the terminal scrolls, filling the new row with the
// default colours (the program never sets any others).
void LineFeed(Screen& screen, std::string& out) {
  out += '\n';
  if (screen.row < screen.rows - 1) screen.row++;
}

void Glyph(Screen& screen, uint8_t byte, std::string& out) {
  out.append(screen.charset->glyph[byte], screen.charset->glyphLength[byte]);
  if (++screen.column < screen.columns) return;
  // The right column is filled: the cursor goes to the next row at once,
  // as on DOS. With autowrap off the terminal's cursor stays on the last
  // cell, so CR LF puts both cursors in the same place (and with autowrap
  // on, CR cancels the pending wrap, so the result is the same).
  out += '\r';
  screen.column = 0;
  LineFeed(screen, out);
}

void WriteByte(Screen& screen, uint8_t byte, std::string& out) {
  switch (byte) {
    case 0x07:
      out += '\a';
      break;
    case 0x08:
      // At the left column the terminal would not move either, but it is
      // not asked: some terminals wrap back onto the row above.
      if (screen.column > 0) {
        out += '\b';
        screen.column--;
      }
      break;
    case 0x0D:
      out += '\r';
      screen.column = 0;
      break;
    case 0x0A:
      LineFeed(screen, out);
      break;
    default:
      Glyph(screen, byte, out);
  }
}
}  // namespace

void ScreenWrite(Screen& screen, const uint8_t* bytes, size_t count, std::string& out) {
  for (size_t i = 0; i < count; i++) WriteByte(screen, bytes[i], out);
}

void ScreenClear(Screen& screen, std::string& out) {
  // Default colours first: erasing fills with the current background.
  out += "\x1b[m\x1b[H\x1b[2J";
  screen.column = 0;
  screen.row = 0;
}
