/*
 * Converts text between code page 866 and UTF-8 one character at a time through the charset
 * lookups; only the direction from UTF-8 reports failure.
 */
#include "runtime/cp866_text.h"

#include "runtime/charset.h"

std::string Cp866ToUtf8(std::string_view cp866) {
  std::string out;
  char bytes[4];
  for (unsigned char c : cp866) out.append(bytes, EncodeUtf8(Cp866ToUnicode[c], bytes));
  return out;
}

bool Utf8ToCp866(std::string_view utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = utf8[i];
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    // Rejects a stray continuation byte, and a sequence cut off by the end, which keeps utf8[i +
    // k] in bounds.
    if (extra < 0 || i + extra >= utf8.size() + (extra == 0)) return false;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
      unsigned char next = utf8[i + k];
      if ((next & 0xC0) != 0x80) return false;
      // D0 90: the lead leaves 0x10, then 0x10 << 6 | 0x10 gives 0x410.
      c = c << 6 | (next & 0x3F);
    }
    // Control characters stand for themselves in a file name.
    int byte = c < 0x20 ? int(c) : Cp866FromUnicode(c);
    if (byte < 0) return false;
    out.push_back(static_cast<char>(byte));
    i += extra + 1;
  }
  return true;
}
