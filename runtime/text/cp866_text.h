// Code page 866: every byte the program shows or reads is one of it. The
// table gives each byte the character the DOS screen showed for it, the
// pictures of the control bytes included; the text conversions to and from
// UTF-8 serve names on the host's file system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mnk::text {

// Code page 866 text to UTF-8 and back, for file names.
std::string Cp866ToUtf8(std::string_view cp866);

// False when `utf8` is not valid UTF-8 or holds a character code page 866
// lacks; `out` is then unspecified.
bool Utf8ToCp866(std::string_view utf8, std::string& out);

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

// Writes the UTF-8 form of a character; returns its length (1 to 4).
size_t EncodeUtf8(char32_t character, char* out);

}  // namespace mnk::text
