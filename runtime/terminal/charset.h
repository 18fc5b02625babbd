// The terminal's character set.
//
// BuildTerminalCharset turns the code page 866 table (cp866_text.h) into the
// terminal's own bytes for output, and into a reverse map for typed
// characters, for the codeset the locale names.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/text/cp866_text.h"

namespace mnk::terminal {

// Longest terminal encoding kept for one glyph; longer ones show as "?".
constexpr size_t MaxGlyphBytes = 8;

struct TerminalCharset {
  bool utf8 = true;
  // Output: the terminal bytes that show each code page 866 byte. Only
  // printable bytes of the terminal's set are ever put here (a glyph the set
  // lacks is "?"), so a glyph can never act as a control on the terminal.
  uint8_t glyphLength[256] = {};
  char glyph[256][MaxGlyphBytes] = {};
  // Input for single-byte sets (unused when utf8): the code page 866 code
  // that each terminal byte delivers, -1 for none. Control bytes 00-1F and
  // 7F deliver themselves.
  int16_t keyFromByte[256] = {};
};

// Builds the tables for a codeset name as nl_langinfo(CODESET) gives it
// ("UTF-8", "KOI8-R", "IBM866", "ANSI_X3.4-1968", ...). UTF-8 is written
// directly, and KOI8-R, code page 866 and the C locale's ASCII come from
// tables of the program's own, so that no converter is loaded for them; any
// other set is reached through iconv. A name iconv does not know is taken as plain ASCII.
void BuildTerminalCharset(const char* codeset, TerminalCharset& charset);

// The same tables through iconv for any set but UTF-8; the tests hold the
// program's own tables to it.
void BuildTerminalCharsetThroughIconv(const char* codeset, TerminalCharset& charset);

// Whether the charset shows bytes 20-7E as those very bytes, so that runs
// of them are copied whole.
bool ShowsAsciiAsItself(const TerminalCharset& charset);

// Whether a byte is 20-7E.
inline bool IsPlainByte(uint8_t byte) { return uint8_t(byte - 0x20) < 0x5F; }

// Whether all eight bytes are 20-7E, eight at once: a byte below 80 gets
// its top bit from +60 exactly when it is 20 or more, and from +01 exactly
// when it is 7F; a byte with its top bit set fails anyway, whatever its
// carries did to the others.
inline bool AllPlain(uint64_t word) {
  constexpr uint64_t Ones = 0x0101010101010101, Tops = 0x8080808080808080;
  return ((word | ~(word + 0x60 * Ones) | (word + Ones)) & Tops) == 0;
}

// Whether a codeset name means UTF-8 ("UTF-8", "utf8", ...).
bool IsUtf8Codeset(const char* codeset);

}  // namespace mnk::terminal
