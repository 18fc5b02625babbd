// The screen's byte rules, applied over the program's own cursor.
//
// The program never lets the terminal decide where a byte lands: it keeps
// its cursor here, the host turns the terminal's autowrap off, and the wrap
// after the right column is a CR LF written by us. The rules give one of
// two outputs:
// - a terminal's bytes: every call puts the terminal bytes of one update
//   at `out` and returns their count; the caller gives the room and writes
//   them to the terminal;
// - rows of cells (a batch run, a screen of rows): the cursor's row is
//   kept here as code page 866 cells and handed to takeRow as the cursor
//   leaves it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/terminal/charset.h"

namespace mnk::terminal {

// A screen of rows is this wide.
constexpr int RowScreenColumns = 80;

// How a row reaches takeRow: the cells of a row the rules made, a plain
// row (bytes 20-7E, handed as they came: a set that shows ASCII as itself
// shows them unchanged), or the cursor's row at the end.
enum class RowKind : uint8_t { Cells, Plain, CursorRow };
using RowSink = void (*)(const uint8_t* cells, size_t count, RowKind kind);

struct Screen {
  int columns = 80;  // the window: the terminal's size at start-up
  int rows = 25;
  int column = 0;  // the cursor, 0-based, within the window
  int row = 0;
  const TerminalCharset* charset = nullptr;  // the glyphs of the 256 bytes
  // Whether the charset shows 20-7E as those very bytes, so that a run of
  // them short of the right column is copied whole; worked out once for
  // each charset the screen is given.
  const TerminalCharset* plainChecked = nullptr;
  bool plainAscii = false;
  // A screen of rows: where they go (null for a terminal's screen), and
  // the cursor's row, blank past rowEnd.
  RowSink takeRow = nullptr;
  int rowEnd = 0;
  uint8_t cells[RowScreenColumns] = {};
  // The rows that went to takeRow as the cursor left them, each counted
  // once the cells are the next row's: a signal handler that writes the
  // cursor's row tells by it whether the row just taken is still in the
  // cells (the host counts the rows it began to take).
  volatile unsigned rowsLeft = 0;
};

// The most terminal bytes one shown byte can take: its glyph and a wrap.
constexpr size_t ScreenBytesPerByte = MaxGlyphBytes + 2;
// The bytes of clearing the window.
constexpr size_t ScreenClearBytes = 10;

// Shows code page 866 bytes at the cursor:
//   07 beeps; the cursor stays.
//   08 moves left, except in the left column (never to the row above);
//      nothing is erased.
//   0D goes to the left column; 0A goes one row down, and in the bottom row
//      the screen scrolls up instead (the new row takes default colours).
//   Every other byte, 00-FF, is shown as its glyph and the cursor moves
//   right; after the right column it goes to the start of the next row,
//   scrolling in the bottom row.
// out has room for count * ScreenBytesPerByte bytes.
size_t ScreenWrite(Screen& screen, const uint8_t* bytes, size_t count, char* out);

// ScreenWrite without its shortcut for a plain row (printable ASCII short
// of the right column, then CR LF, copied as it is): the byte rules that
// the shortcut must match byte for byte.
size_t ScreenWriteByRules(Screen& screen, const uint8_t* bytes, size_t count, char* out);

// ScreenWrite and ScreenWriteRows for a line whose bytes before its CR LF
// are all 20-7E (the caller knows it): the rules are applied to the line
// as a whole, its bytes not looked at, where it is a plain row (short of
// the right column; on a screen of rows, on a blank cursor row); anything
// else is taken byte by byte.
size_t ScreenWritePlainLine(Screen& screen, const uint8_t* bytes, size_t count, char* out);
void ScreenWritePlainLineRows(Screen& screen, const uint8_t* bytes, size_t count);

// Fills the window with blanks in the terminal's default colours and homes
// the cursor.
size_t ScreenClear(Screen& screen, char* out);

// The same rules on a screen of rows: a row goes to takeRow as the cursor
// goes down from it (LF, or the wrap after the right column).
void ScreenWriteRows(Screen& screen, const uint8_t* bytes, size_t count);
void ScreenClearRows(Screen& screen);

// The end of a screen of rows: the cursor's row goes to takeRow as the
// cursor row (its host writes it when it shows anything).
void ScreenFinishRows(Screen& screen);

}  // namespace mnk::terminal
