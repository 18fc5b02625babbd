#include "runtime/charset.h"

#include <iconv.h>

#include <cctype>
#include <cstring>

// clang-format off
const char32_t Cp866ToUnicode[256] = {
  // 00-1F: the pictures of the control bytes (00 a blank).
  0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00   ☺ ☻ ♥ ♦ ♣ ♠ •
  0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
  0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // ► ◄ ↕ ‼ ¶ § ▬ ↨
  0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // ↑ ↓ → ← ∟ ↔ ▲ ▼
  // 20-7E: ASCII; 7F: ⌂.
  0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
  0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
  0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
  0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
  0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
  0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
  0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
  0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
  0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
  0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
  0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
  0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
  // 80-AF: А-Я, а-п.
  0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
  0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
  0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
  0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
  0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
  0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
  // B0-DF: shades, box drawing, blocks.
  0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // ░ ▒ ▓ │ ┤ ╡ ╢ ╖
  0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
  0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // └ ┴ ┬ ├ ─ ┼ ╞ ╟
  0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
  0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
  0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
  // E0-EF: р-я.
  0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
  0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
  // F0-FF.
  0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // Ё ё Є є Ї ї Ў ў
  0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // ° ∙ · √ № ¤ ■ nbsp
};
// clang-format on

int Cp866FromUnicode(char32_t character) {
  if (character < 0x20 || character == 0x7F) return -1;
  if (character < 0x7F) return int(character);
  for (int byte = 0x7F; byte <= 0xFF; byte++)
    if (Cp866ToUnicode[byte] == character) return byte;
  return -1;
}

size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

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
  if (iconv(cd, &inPointer, &inLength, &outPointer, &outLeft) == size_t(-1)) return false;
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
        key = int16_t(Cp866FromUnicode(char32_t(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3]));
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
