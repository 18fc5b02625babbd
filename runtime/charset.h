// Code page 866 and the terminal's character set.
//
// Every byte the program shows is a code page 866 byte. Cp866ToUnicode gives
// each byte the character the DOS screen showed for it, including the
// pictures of the control bytes. BuildTerminalCharset turns that table into
// the terminal's own bytes for output, and into a reverse map for typed
// characters, for the codeset the locale names.
#pragma once
#include <cstddef>
#include <cstdint>

// The DOS screen's character for each byte: code page 866 for 20-FE, the
// pictures for the control bytes 01-1F and 7F (also for BEL, BS, LF and CR,
// which the screen acts on and never shows). 00 is a blank; FF is the
// no-break space, which the terminal is given as a plain blank.
extern const char32_t Cp866ToUnicode[256];

// The code page 866 byte that a typed character stands for, or -1 when the
// code page lacks it. Only characters 20 and above are looked up: the
// pictures of the control bytes are how the screen shows them, not
// characters one can type, so they give -1 (⌂ gives 7F, a character the
// editor stores like any other). Characters below 20 and DEL are the
// key decoder's business, not this table's.
int Cp866FromUnicode(char32_t character);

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
// ("UTF-8", "KOI8-R", "CP866", "ANSI_X3.4-1968", ...). UTF-8 is written
// directly; any other set is reached through iconv. A name iconv does not
// know is taken as plain ASCII.
void BuildTerminalCharset(const char* codeset, TerminalCharset& charset);

// Whether a codeset name means UTF-8 ("UTF-8", "utf8", ...).
bool IsUtf8Codeset(const char* codeset);

// Writes the UTF-8 form of a character; returns its length (1 to 4).
size_t EncodeUtf8(char32_t character, char* out);
