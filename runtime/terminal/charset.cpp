#include "runtime/terminal/charset.h"

#include <cctype>
#include <cstring>

#include "runtime/base/system.h"

using namespace mnk::base;
using namespace mnk::text;

namespace mnk::terminal {

namespace {
// Whether a codeset name is `wanted` (lower case, letters and digits only):
// spellings differ ("UTF-8", "utf8", "UTF_8"), so "-" and "_" are skipped.
bool CodesetIs(const char* codeset, const char* wanted) {
  for (const char* p = codeset; *p; p++) {
    if (*p == '-' || *p == '_') continue;
    if (*wanted == 0 || std::tolower(static_cast<unsigned char>(*p)) != *wanted) return false;
    wanted++;
  }
  return *wanted == 0;
}

// KOI8-R, bytes 80-FF; 00-7F are ASCII.
// clang-format off
const char32_t Koi8rUpperHalf[128] = {
  0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,  // 80 ─ │ ┌ ┐ └ ┘ ├ ┤
  0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,  // ┬ ┴ ┼ ▀ ▄ █ ▌ ▐
  0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,  // 90 ░ ▒ ▓ ⌠ ■ ∙ √ ≈
  0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,  // ≤ ≥ nbsp ⌡ ° ² · ÷
  0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,  // A0 ═ ║ ╒ ё ╓ ╔ ╕ ╖
  0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,  // ╗ ╘ ╙ ╚ ╛ ╜ ╝ ╞
  0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,  // B0 ╟ ╠ ╡ Ё ╢ ╣ ╤ ╥
  0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,  // ╦ ╧ ╨ ╩ ╪ ╫ ╬ ©
  0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,  // C0 ю а б ц д е ф г
  0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,  // х и й к л м н о
  0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,  // D0 п я р с т у ж в
  0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,  // ь ы з ш э щ ч ъ
  0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,  // E0 Ю А Б Ц Д Е Ф Г
  0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,  // Х И Й К Л М Н О
  0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,  // F0 П Я Р С Т У Ж В
  0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,  // Ь Ы З Ш Э Щ Ч Ъ
};
// clang-format on

// ASCII alone, the C and POSIX locales' set: an upper half with no
// character in it (no character shown is 0), so every byte past 7F shows
// as "?" and no terminal byte past 7F is a key.
const char32_t NoUpperHalf[128] = {};

// Whether a codeset name is `name`, letters in any case.
bool NameIs(const char* codeset, const char* name) {
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  for (; *codeset && *name; codeset++, name++)
    if (lower(*codeset) != lower(*name)) return false;
  return *codeset == *name;
}

// The upper half of a set served from the program's own table (ASCII
// below it), or null for a set the system's converter serves. Only the
// names the locales give are taken, in any case as iconv takes them; any
// other spelling goes to iconv, which decides what it means. Code page
// 866's own upper half is its table's.
const char32_t* OwnUpperHalf(const char* codeset) {
  if (NameIs(codeset, "KOI8-R")) return Koi8rUpperHalf;
  if (NameIs(codeset, "IBM866") || NameIs(codeset, "CP866")) return Cp866ToUnicode + 0x80;
  if (NameIs(codeset, "ANSI_X3.4-1968")) return NoUpperHalf;
  return nullptr;
}
// The character a byte shows as: 00 and FF are plain blanks, which every
// terminal set has (FF's no-break space looks the same).
char32_t ShownCharacter(int byte) {
  return byte == 0x00 || byte == 0xFF ? U' ' : Cp866ToUnicode[byte];
}

void SetGlyph(TerminalCharset& charset, int byte, const char* bytes, size_t length) {
  charset.glyphLength[byte] = uint8_t(length);
  std::memcpy(charset.glyph[byte], bytes, length);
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

// One glyph in the terminal's set; toTerminal is the system's converter
// from UTF-8 to that set, or null for plain ASCII.
bool ConvertGlyph(void* toTerminal, char32_t shown, char* out, size_t& outLength) {
  if (!toTerminal) {
    out[0] = char(shown);
    outLength = 1;
    return shown < 0x7F;
  }
  char in[4];
  return CurrentSystem().convert(toTerminal, in, EncodeUtf8(shown, in), out, outLength) &&
         PrintableBytes(out, outLength);
}

void BuildGlyphsConverted(TerminalCharset& charset, void* toTerminal) {
  for (int byte = 0; byte < 256; byte++) {
    char out[MaxGlyphBytes];
    size_t outLength = sizeof out;
    if (ConvertGlyph(toTerminal, ShownCharacter(byte), out, outLength))
      SetGlyph(charset, byte, out, outLength);
    else
      SetGlyph(charset, byte, "?", 1);
  }
}

// fromTerminal: the terminal's set to UTF-32BE, or null for ASCII.
void BuildKeys(TerminalCharset& charset, void* fromTerminal) {
  for (int byte = 0; byte < 256; byte++) {
    int16_t key = -1;
    if (byte < 0x20 || byte == 0x7F) {
      key = int16_t(byte);
    } else if (!fromTerminal) {
      if (byte < 0x7F) key = int16_t(byte);
    } else {
      char in = char(byte);
      unsigned char out[4];
      size_t outLength = sizeof out;
      if (CurrentSystem().convert(fromTerminal, &in, 1, reinterpret_cast<char*>(out), outLength) &&
          outLength == 4)
        key =
            int16_t(Cp866FromUnicode(char32_t(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3]));
    }
    charset.keyFromByte[byte] = key;
  }
}

// A set of ASCII and an upper half: each glyph is the byte of the shown
// character, or "?" where the set lacks it or the byte is a control.
void BuildFromTable(TerminalCharset& charset, const char32_t* upperHalf) {
  for (int byte = 0; byte < 256; byte++) {
    char32_t shown = ShownCharacter(byte);
    int code = shown < 0x80 ? int(shown) : -1;
    for (int b = 0x80; b <= 0xFF && code < 0; b++)
      if (upperHalf[b - 0x80] == shown) code = b;
    char out = char(code);
    if (code >= 0 && PrintableBytes(&out, 1))
      SetGlyph(charset, byte, &out, 1);
    else
      SetGlyph(charset, byte, "?", 1);
    charset.keyFromByte[byte] = byte < 0x20 || byte == 0x7F ? int16_t(byte)
                                : byte < 0x80 ? int16_t(Cp866FromUnicode(char32_t(byte)))
                                              : int16_t(Cp866FromUnicode(upperHalf[byte - 0x80]));
  }
}
}  // namespace

bool IsUtf8Codeset(const char* codeset) { return CodesetIs(codeset, "utf8"); }

void BuildTerminalCharset(const char* codeset, TerminalCharset& charset) {
  charset.utf8 = IsUtf8Codeset(codeset);
  if (charset.utf8) {
    BuildGlyphsUtf8(charset);
    BuildKeys(charset, nullptr);  // only the control bytes are used
    return;
  }
  if (const char32_t* upperHalf = OwnUpperHalf(codeset)) return BuildFromTable(charset, upperHalf);
  BuildTerminalCharsetThroughIconv(codeset, charset);
}

void BuildTerminalCharsetThroughIconv(const char* codeset, TerminalCharset& charset) {
  charset.utf8 = false;
  const System& system = CurrentSystem();
  void* toTerminal = system.openConverter(codeset, "UTF-8");
  void* fromTerminal = system.openConverter("UTF-32BE", codeset);
  BuildGlyphsConverted(charset, toTerminal);
  BuildKeys(charset, fromTerminal);
  if (toTerminal) system.closeConverter(toTerminal);
  if (fromTerminal) system.closeConverter(fromTerminal);
}

bool ShowsAsciiAsItself(const TerminalCharset& charset) {
  for (int b = 0x20; b < 0x7F; b++)
    if (charset.glyphLength[b] != 1 || uint8_t(charset.glyph[b][0]) != b) return false;
  return true;
}

}  // namespace mnk::terminal
