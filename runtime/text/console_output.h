// The console output stream: the bytes of Put* calls, held up to 128 at a
// time and handed to the screen when full and at the end of every write
// statement; after each hand-over a pending Ctrl-Break stops the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/numbers/arithmetic.h"
#include "runtime/numbers/format_number.h"

namespace mnk::text {

constexpr size_t ConsoleOutputCapacity = 128;

void PutString(std::string_view text, int16_t width);
void PutInteger(int32_t value, int16_t width);

// An item's text of `length` bytes, after the blanks that right-align it in
// `width`; nothing while output is silent. `text` has FormatRealMax
// readable bytes, whatever its length.
void PutField(const char* text, size_t length, int16_t width);

// The same item placed at `out`, for a line made ahead (PutLine); returns
// its end. `out` takes stores of fixed size: room for FieldBlanks +
// FieldText bytes, or for the item itself when it is longer.
constexpr size_t FieldBlanks = 16, FieldText = 32;
char* PlaceField(const char* text, size_t length, int16_t width, char* out);

// FormatReal's text of the value, as an item of `width`; nothing while output
// is silent.
[[gnu::always_inline]] inline void PutReal(numbers::Ext value, int16_t width, int16_t decimals) {
  // Inline, with nothing between the caller's value and the formatting: an
  // extended value kept across a call, or copied by a function in between, is
  // read back from its ten-byte store in wider pieces, which wait for the
  // store to complete. The text is built even when output is silent; building
  // it changes nothing else.
  char text[numbers::FormatRealMax];
  size_t length = FormatReal(value, decimals, text);
  PutField(text, length, width);
}

// A stored value, formatted from its six bytes: the text of the widened
// value, without the extended value in between.
// The usual field is made in the stream itself (false: it is not one).
bool PutRealField(numbers::Real48 value, int16_t width, int16_t decimals);

[[gnu::always_inline]] inline void PutReal(numbers::Real48 value, int16_t width, int16_t decimals) {
  if (PutRealField(value, width, decimals)) return;
  char text[numbers::FormatRealMax];
  size_t length = FormatReal48(value, decimals, text);
  PutField(text, length, width);
}

void PutLineEnd();  // CR LF, then the stream is written out

// A whole line's bytes, its CR LF included, as the Put* calls of its items
// and PutLineEnd would give them: on an empty stream a line that fits it is
// handed over in one piece, without a copy, as they would hand it over.
void PutLine(const char* bytes, size_t count);

// PutLine for a line whose bytes before its CR LF are all 20-7E, as a
// table's row of numbers is: handed over whole to the plain-line sink,
// which need not look at each byte; without one, as PutLine.
void PutPlainLine(const char* bytes, size_t count);

// The end of a write statement: the stream is written out.
void EndWriteStatement();

// Where the stream's bytes go: the screen once the console is started.
using ConsoleSink = void (*)(const uint8_t* bytes, size_t count);
void SetConsoleSink(ConsoleSink sink);
// Where PutPlainLine's lines go; SetConsoleSink forgets it.
void SetPlainLineSink(ConsoleSink sink);

// Writes out what the stream holds (no break test) and closes it, for the
// end sequence. Returns whether a break is pending.
bool CloseConsoleOutput();

}  // namespace mnk::text
