#include "runtime/terminal/charset.h"

#include <iconv.h>

#include <cctype>
#include <cstring>

bool IsUtf8Codeset(const char* codeset) {
  // Spellings differ ("UTF-8", "utf8", "UTF_8"): compare letters and digits.
  const char* wanted = "utf8";
  for (const char* p = codeset; *p; p++) {
    if (*p == '-' || *p == '_') continue;
    if (*wanted == 0 || std::tolower(static_cast<unsigned char>(*p)) != *wanted) return false;
    wanted++;
  }
  return *wanted == 0;
}

namespace {
// The character a byte shows as: 00 and FF are plain blanks, which every
// terminal set has (FF's no-break space looks the same).
char32_t ShownCharacter(int byte) {
  return byte == 0x00 || byte == 0xFF ? U' ' : Cp866ToUnicode[byte];
}

void SetGlyph(TerminalCharset& charset, int byte, const char* bytes, size_t length) {
  charset.glyphLength[byte] = uint8_t(length);
  std::memcpy(charset.glyph[byte], bytes, length);
}

// One conversion with iconv, from its initial state; false when the
// character does not convert completely.
bool Convert(iconv_t cd, const char* in, size_t inLength, char* out, size_t& outLength) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPointer = const_cast<char*>(in);
  char* outPointer = out;
  size_t outLeft = outLength;
  size_t result = iconv(cd, &inPointer, &inLength, &outPointer, &outLeft);
  if (result == size_t(-1)) return false;
#if defined(__EMSCRIPTEN__)
  // This converter puts a substitute in for a character the set lacks and
  // counts it instead of failing: such a glyph is not the character.
  if (result != 0) return false;
#endif
  // A stateful set returns to its initial state here.
  if (iconv(cd, nullptr, nullptr, &outPointer, &outLeft) == size_t(-1)) return false;
  outLength = size_t(outPointer - out);
  return inLength == 0 && outLength > 0;
}

// A converted glyph is used only if none of its bytes is a terminal
// control (a set that shifts states with ESC, for instance, gets "?").
bool PrintableBytes(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

void BuildGlyphsUtf8(TerminalCharset& charset) {
  for (int byte = 0; byte < 256; byte++) {
    char bytes[4];
    SetGlyph(charset, byte, bytes, EncodeUtf8(ShownCharacter(byte), bytes));
  }
}

// One glyph in the terminal's set; toTerminal is UTF-8 to that set, or
// (iconv_t)-1 for plain ASCII.
bool ConvertGlyph(iconv_t toTerminal, char32_t shown, char* out, size_t& outLength) {
  if (toTerminal == iconv_t(-1)) {
    out[0] = char(shown);
    outLength = 1;
    return shown < 0x7F;
  }
  char in[4];
  return Convert(toTerminal, in, EncodeUtf8(shown, in), out, outLength) &&
         PrintableBytes(out, outLength);
}

void BuildGlyphsConverted(TerminalCharset& charset, iconv_t toTerminal) {
  for (int byte = 0; byte < 256; byte++) {
    char out[MaxGlyphBytes];
    size_t outLength = sizeof out;
    if (ConvertGlyph(toTerminal, ShownCharacter(byte), out, outLength))
      SetGlyph(charset, byte, out, outLength);
    else
      SetGlyph(charset, byte, "?", 1);
  }
}

// fromTerminal: the terminal's set to UTF-32BE, or (iconv_t)-1 for ASCII.
void BuildKeys(TerminalCharset& charset, iconv_t fromTerminal) {
  for (int byte = 0; byte < 256; byte++) {
    int16_t key = -1;
    if (byte < 0x20 || byte == 0x7F) {
      key = int16_t(byte);
    } else if (fromTerminal == iconv_t(-1)) {
      if (byte < 0x7F) key = int16_t(byte);
    } else {
      char in = char(byte);
      unsigned char out[4];
      size_t outLength = sizeof out;
      if (Convert(fromTerminal, &in, 1, reinterpret_cast<char*>(out), outLength) && outLength == 4)
        key =
            int16_t(Cp866FromUnicode(char32_t(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3]));
    }
    charset.keyFromByte[byte] = key;
  }
}
}  // namespace

void BuildTerminalCharset(const char* codeset, TerminalCharset& charset) {
  charset.utf8 = IsUtf8Codeset(codeset);
  if (charset.utf8) {
    BuildGlyphsUtf8(charset);
    BuildKeys(charset, iconv_t(-1));  // only the control bytes are used
    return;
  }
  iconv_t toTerminal = iconv_open(codeset, "UTF-8");
  iconv_t fromTerminal = iconv_open("UTF-32BE", codeset);
  BuildGlyphsConverted(charset, toTerminal);
  BuildKeys(charset, fromTerminal);
  if (toTerminal != iconv_t(-1)) iconv_close(toTerminal);
  if (fromTerminal != iconv_t(-1)) iconv_close(fromTerminal);
}

bool ShowsAsciiAsItself(const TerminalCharset& charset) {
  for (int b = 0x20; b < 0x7F; b++)
    if (charset.glyphLength[b] != 1 || uint8_t(charset.glyph[b][0]) != b) return false;
  return true;
}
