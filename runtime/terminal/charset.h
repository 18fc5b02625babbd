// The terminal's character set.
//
// BuildTerminalCharset turns the code page 866 table (cp866_text.h) into the
// terminal's own bytes for output, and into a reverse map for typed
// characters, for the codeset the locale names.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/text/cp866_text.h"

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

// A charset that shows every byte as itself, so that the screen's output is
// its cells and its CR, LF, BS and BEL (the batch run's screen, whose hosts
// encode the rows themselves).
void BuildCellCharset(TerminalCharset& charset);

// Whether a codeset name means UTF-8 ("UTF-8", "utf8", ...).
bool IsUtf8Codeset(const char* codeset);
