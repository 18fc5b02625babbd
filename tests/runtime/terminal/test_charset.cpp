/*
 * Checks the code page 866 tables and the TerminalCharset built for a named codeset. The table
 * tests compare Cp866ToUnicode and Cp866FromUnicode with iconv and with literals. The terminal
 * tests take a charset from Built and read it in both directions: Glyph gives the bytes sent to
 * show a program byte, keyFromByte the program byte for one typed at the terminal. Tests that need
 * iconv as the reference ask SystemConverts first and skip themselves where it finds no converter.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <memory>
#include <string>

#include "runtime/terminal/charset.h"

using namespace mnk::text;
using namespace mnk::terminal;

namespace {
// EncodeUtf8's return value is the number of bytes written, which becomes the string's length.
// Four bytes are enough for the longest UTF-8 form.
std::string Utf8(char32_t c) {
  char bytes[4];
  return std::string(bytes, EncodeUtf8(c, bytes));
}

// Takes the stored length instead of looking for a NUL, since a glyph may be one byte (KOI8-R) or
// several (UTF-8).
std::string Glyph(const TerminalCharset& charset, int byte) {
  return std::string(charset.glyph[byte], charset.glyphLength[byte]);
}

std::unique_ptr<TerminalCharset> Built(const char* codeset) {
  auto charset = std::make_unique<TerminalCharset>();
  BuildTerminalCharset(codeset, *charset);
  return charset;
}

// Whether the system's converter takes the set both ways. A C library
// without its conversion modules (a cross sysroot's, under an emulator) has
// none for these sets, and then there is nothing to compare with.
bool SystemConverts(const char* codeset) {
  // iconv_open takes the target set first and the source second, so these two calls ask for
  // opposite directions.
  iconv_t to = iconv_open(codeset, "UTF-8");
  iconv_t from = iconv_open("UTF-32BE", codeset);
  if (to != iconv_t(-1)) iconv_close(to);
  if (from != iconv_t(-1)) iconv_close(from);
  // The closed descriptors are compared with the failure value here and not used again.
  return to != iconv_t(-1) && from != iconv_t(-1);
}

std::string NoConverter(const char* codeset) {
  return std::string("the system's iconv has no converter for ") + codeset +
         " (no conversion modules in this C library): nothing to compare with";
}
}  // namespace

// The system's own converter is an independent reading of the code page.
TEST(CharsetTable, AgreesWithTheSystemConverterFrom20ToFF) {
  if (!SystemConverts("CP866")) GTEST_SKIP() << NoConverter("CP866");
  // Naming the byte order keeps iconv from putting a byte order mark before the character, so one
  // input byte gives exactly the four bytes that out holds.
  iconv_t cd = iconv_open("UTF-32BE", "CP866");
  ASSERT_NE(cd, iconv_t(-1));
  for (int byte = 0x20; byte <= 0xFF; byte++) {
    if (byte == 0x7F) continue;  // DEL there, its picture here
    char in = char(byte);
    unsigned char out[4];
    // iconv moves both pointers and counts both lengths down, so they are set up afresh for each
    // byte.
    char *inPointer = &in, *outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = 4;
    ASSERT_NE(iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft), size_t(-1)) << byte;
    // Joins the four bytes with the highest first: 0x80 is А, which arrives as 00 00 04 10 and
    // becomes 0x0410.
    char32_t expected = char32_t(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
    EXPECT_EQ(Cp866ToUnicode[byte], expected) << std::hex << byte;
  }
  iconv_close(cd);
}

TEST(CharsetTable, ControlBytesShowTheirPictures) {
  std::string pictures;
  // Joining the 31 pictures into one string checks their order as well: 0x01 must give the first
  // one and 0x1F the last.
  for (int byte = 0x01; byte <= 0x1F; byte++) pictures += Utf8(Cp866ToUnicode[byte]);
  EXPECT_EQ(pictures, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(Utf8(Cp866ToUnicode[0x7F]), "⌂");
  EXPECT_EQ(Cp866ToUnicode[0x00], U' ');
}

TEST(CharsetTable, TypedCharactersMapBack) {
  // The loop takes in 0x7F: the table turns it into ⌂, and ⌂ must map back to 0x7F, although the
  // raw code 0x7F below maps to nothing.
  for (int byte = 0x20; byte <= 0xFF; byte++)
    EXPECT_EQ(Cp866FromUnicode(Cp866ToUnicode[byte]), byte) << std::hex << byte;
  EXPECT_EQ(Cp866FromUnicode(U'☺'), -1);  // a picture, not a character
  EXPECT_EQ(Cp866FromUnicode(U'←'), -1);  // would otherwise act as Esc
  EXPECT_EQ(Cp866FromUnicode(U'é'), -1);
  EXPECT_EQ(Cp866FromUnicode(U'€'), -1);
  // Control codes have no entry as characters. 0x0D is shown as ♪, but the code itself gives -1.
  EXPECT_EQ(Cp866FromUnicode(0x0D), -1);
  EXPECT_EQ(Cp866FromUnicode(0x7F), -1);
}

TEST(CharsetCodeset, Utf8SpellingsAreRecognised) {
  for (const char* name : {"UTF-8", "utf8", "UTF8", "utf-8", "UTF_8"})
    EXPECT_TRUE(IsUtf8Codeset(name)) << name;
  // A longer name that merely begins with UTF-8 must fail, and so must one cut short before the 8.
  for (const char* name : {"", "UTF-16", "UTF-8X", "UTF", "KOI8-R", "ANSI_X3.4-1968"})
    EXPECT_FALSE(IsUtf8Codeset(name)) << name;
}

TEST(CharsetTerminal, Utf8GlyphsAreTheTableEncoded) {
  auto charset = Built("UTF-8");
  EXPECT_TRUE(charset->utf8);
  EXPECT_EQ(Glyph(*charset, 'A'), "A");
  // The expected letters here are Cyrillic, though several look just like Latin ones.
  EXPECT_EQ(Glyph(*charset, 0x8C), "М");
  EXPECT_EQ(Glyph(*charset, 0x8D), "Н");
  EXPECT_EQ(Glyph(*charset, 0x8A), "К");
  EXPECT_EQ(Glyph(*charset, 0xF1), "ё");
  EXPECT_EQ(Glyph(*charset, 0xC9), "╔");
  EXPECT_EQ(Glyph(*charset, 0x09), "○");
  EXPECT_EQ(Glyph(*charset, 0x00), " ");
  EXPECT_EQ(Glyph(*charset, 0xFF), " ");
}

TEST(CharsetTerminal, Koi8rGlyphsAndKeys) {
  auto charset = Built("KOI8-R");
  EXPECT_FALSE(charset->utf8);
  // Two steps meet in one lookup: program byte 0x80 is А, and А is 0xE1 in KOI8-R.
  EXPECT_EQ(Glyph(*charset, 0x80), "\xE1");  // А
  EXPECT_EQ(Glyph(*charset, 0xEF), "\xD1");  // я
  EXPECT_EQ(Glyph(*charset, 0xC4), "\x80");  // ─
  EXPECT_EQ(Glyph(*charset, 0xF2), "?");     // Є: not in the set
  EXPECT_EQ(Glyph(*charset, 0x01), "?");     // ☺
  EXPECT_EQ(Glyph(*charset, 0xFF), " ");
  // Keys run the other way, so 0xE1 typed at the terminal comes back as 0x80. ASCII and the
  // control codes checked below keep their values.
  EXPECT_EQ(charset->keyFromByte[0xE1], 0x80);
  EXPECT_EQ(charset->keyFromByte[0x80], 0xC4);
  EXPECT_EQ(charset->keyFromByte['z'], 'z');
  EXPECT_EQ(charset->keyFromByte[0x03], 0x03);
  EXPECT_EQ(charset->keyFromByte[0x7F], 0x7F);
}

// The sets served from the program's own tables give what the system's
// converter gives, every glyph and every key.
TEST(CharsetTerminal, OwnTablesAgreeWithTheSystemConverter) {
  for (const char* set : {"KOI8-R", "CP866"})
    if (!SystemConverts(set)) GTEST_SKIP() << NoConverter(set);
  // The spellings differ in case, in hyphens and in alias, and each must lead to the same glyphs
  // and keys as iconv's reading of that name.
  for (const char* name : {"KOI8-R", "koi8-r", "IBM866", "CP866", "cp866", "KOI8R", "CP-866",
                           "ANSI_X3.4-1968", "ansi_x3.4-1968"}) {
    auto own = Built(name);
    auto converted = std::make_unique<TerminalCharset>();
    BuildTerminalCharsetThroughIconv(name, *converted);
    EXPECT_FALSE(own->utf8) << name;
    for (int byte = 0; byte < 256; byte++) {
      EXPECT_EQ(Glyph(*own, byte), Glyph(*converted, byte)) << name << " " << std::hex << byte;
      EXPECT_EQ(own->keyFromByte[byte], converted->keyFromByte[byte])
          << name << " " << std::hex << byte;
    }
  }
}

TEST(CharsetTerminal, Cp866TerminalGetsTheBytesThemselves) {
  auto charset = Built("CP866");
  // 0xFF stays out of the loop, and below it is checked as a key and not as a glyph.
  for (int byte = 0x20; byte <= 0xFE; byte++) {
    if (byte == 0x7F) continue;
    EXPECT_EQ(Glyph(*charset, byte), std::string(1, char(byte))) << std::hex << byte;
    EXPECT_EQ(charset->keyFromByte[byte], byte) << std::hex << byte;
  }
  EXPECT_EQ(Glyph(*charset, 0x7F), "?");  // ⌂ is no character of the set
  EXPECT_EQ(charset->keyFromByte[0xFF], 0xFF);
}

TEST(CharsetTerminal, AsciiAndUnknownSetsShowOnlyAscii) {
  for (const char* name : {"ANSI_X3.4-1968", "NO-SUCH-SET"}) {
    auto charset = Built(name);
    EXPECT_EQ(Glyph(*charset, 'q'), "q") << name;
    // A byte outside ASCII shows as a question mark, while 0x00 still shows as a blank.
    EXPECT_EQ(Glyph(*charset, 0x80), "?") << name;
    EXPECT_EQ(Glyph(*charset, 0x00), " ") << name;
    EXPECT_EQ(charset->keyFromByte['q'], 'q') << name;
    // -1 marks a terminal byte that yields no key, so it can't be confused with key 0x00.
    EXPECT_EQ(charset->keyFromByte[0xC1], -1) << name;
  }
}

// Whatever the set, a glyph must never act on the terminal.
TEST(CharsetTerminal, NoGlyphHoldsAControlByte) {
  // ISO-2022-JP matters here because it switches character sets with escape sequences, so a plain
  // conversion could put an Esc into a glyph.
  for (const char* name :
       {"UTF-8", "KOI8-R", "CP866", "ISO-8859-5", "CP1251", "ISO-2022-JP", "ANSI_X3.4-1968"}) {
    auto charset = Built(name);
    for (int byte = 0; byte < 256; byte++) {
      // An empty glyph would pass the inner loop unseen, so the length is checked first.
      ASSERT_GE(charset->glyphLength[byte], 1) << name << " " << byte;
      for (int i = 0; i < charset->glyphLength[byte]; i++) {
        // Where char is signed, a byte such as 0xD0 would be negative and fail the comparison with
        // 0x20, hence the cast.
        unsigned char b = static_cast<unsigned char>(charset->glyph[byte][i]);
        EXPECT_TRUE(b >= 0x20 && b != 0x7F) << name << " byte " << byte;
      }
    }
  }
}
