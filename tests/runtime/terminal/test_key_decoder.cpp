/*
 * Checks how raw terminal bytes become code page 866 keys, and that cursor keys, mouse reports and
 * control strings leave no keys behind. Decode runs a KeyCase through one KeyDecoder, feeding the
 * bytes of each read in order and reporting a pause after a read when the decoder says it is
 * waiting for one. The expected keys therefore depend on where the reads are split as well as on
 * the bytes. Two tests outside the table drive the decoder by hand, to watch its waiting state and
 * the Enter typed before start-up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/terminal/charset.h"
#include "runtime/terminal/key_decoder.h"

using namespace mnk::terminal;

namespace {
// The first call builds both sets, and later calls reuse them. A name other than UTF-8 gets
// KOI8-R, so a case for a third set would need a change here. The decoders keep a pointer to the
// result, which stays valid because the sets are static.
const TerminalCharset& Charset(const char* codeset) {
  static TerminalCharset utf8, koi8;
  static bool built = false;
  if (!built) {
    BuildTerminalCharset("UTF-8", utf8);
    BuildTerminalCharset("KOI8-R", koi8);
    built = true;
  }
  return std::string(codeset) == "UTF-8" ? utf8 : koi8;
}

// The last two fields have defaults, so a row names them only for another codeset or erase key.
struct KeyCase {
  const char* name;
  std::vector<std::string> reads;  // a pause follows each read, as the host
                                   // would see one, if the decoder waits
  std::vector<int> keys;
  const char* codeset = "UTF-8";
  // The byte delivered as Backspace, 0x08. With 0 no byte is the erase key, and 0x7F comes through
  // as itself.
  uint8_t eraseKey = 0x7F;
};
// GoogleTest calls this to print a failing parameter, which then appears by name and not as a dump
// of its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// One decoder serves all reads of a case, so a character or sequence cut by a read's end can go on
// in the next.
std::vector<int> Decode(const KeyCase& c) {
  KeyDecoder decoder;
  decoder.charset = &Charset(c.codeset);
  decoder.eraseKey = c.eraseKey;
  std::vector<int> keys;
  for (const std::string& read : c.reads) {
    for (char byte : read) {
      int key = KeyDecoderFeed(decoder, static_cast<uint8_t>(byte));
      // NoKey means that the byte delivered nothing: it opened or continued something, or was
      // dropped.
      if (key != NoKey) keys.push_back(key);
    }
    // The split decides the meaning. With Esc alone in a read, the pause delivers 0x1B, and a
    // following "[A" is two typed keys. With "\x1b[" in one read, the pause delivers nothing and a
    // following A is a key.
    if (KeyDecoderWaitsForPause(decoder)) {
      int key = KeyDecoderPause(decoder);
      if (key != NoKey) keys.push_back(key);
    }
  }
  return keys;
}

// Some strings are split into adjacent literals because a hex escape takes in all hex digits after
// it: "\xD0" followed by a in one literal would be read as a single, too large escape.
const KeyCase KeyCases[] = {
    {"Ascii", {"a 1."}, {'a', ' ', '1', '.'}},
    {"EraseKeyAndCtrlHAreBackspace", {"\x7f\x08"}, {0x08, 0x08}},
    {"ControlCodesPassThrough",
     {"\t\x03\x1a\x1c\r\n\x13\x01\x04\x06"},
     {0x09, 0x03, 0x1A, 0x1C, 0x0D, 0x0A, 0x13, 0x01, 0x04, 0x06}},
    {"NulPassesThrough", {std::string(1, '\0')}, {0x00}},
    {"Cyrillic", {"Жжёя№"}, {0x86, 0xA6, 0xF1, 0xEF, 0xFC}},
    {"NoBreakSpaceAndHouse", {"\u00A0⌂"}, {0xFF, 0x7F}},
    {"CharactersTheCodePageLacks", {"€é☺←x"}, {'x'}},
    {"Utf8SplitByAPause", {"\xD0", "\x96"}, {0x86}},
    {"CutShortCharacterThenAscii",
     {"\xD0"
      "a\xE2\x82"
      "b"},
     {'a', 'b'}},
    {"CutShortCharacterThenErase", {"\xD0\x7f"}, {0x08}},
    {"OverlongForms",
     {"\xC0\x80\xC1\x81\xE0\x81\x81\xF0\x80\x81\x81"
      "z"},
     {'z'}},  // 00, A A A
    {"SurrogatesAndBeyondTheRange",
     {"\xED\xA0\x80\xF4\x90\x80\x80\xF5\x80"
      "z"},
     {'z'}},
    {"StrayContinuationBytes",
     {"\x80\xBF\xFF"
      "z"},
     {'z'}},
    {"CursorKeys", {"\x1b[A\x1b[1;5C\x1b[3~\x1b[200~z"}, {'z'}},
    {"LinuxConsoleFunctionKeys",
     {"\x1b[[A\x1b[[E"
      "z"},
     {'z'}},
    {"Ss3Keys", {"\x1bOP\x1bOA\x1bO2Qz"}, {'z'}},
    {"AltKey", {"\x1bxy"}, {'y'}},
    {"AltControlKeys",
     {"\x1b\r\x1b\x7f"
      "z"},
     {'z'}},
    {"AltCyrillicDroppedWhole", {"\x1bЖж"}, {0xA6}},
    {"AltCursorKey", {"\x1b\x1b[Az"}, {'z'}},
    {"LoneEscape", {"a\x1b", "b"}, {'a', 0x1B, 'b'}},
    {"EscapeThenBracketTypedLater", {"\x1b", "[A"}, {0x1B, '[', 'A'}},
    {"TwoEscapesAtOnceAreAltEscape", {"\x1b\x1b", "z"}, {'z'}},
    {"AltBracketTypedByHand", {"\x1b[", "A"}, {'A'}},
    {"AltOTypedByHand", {"\x1bO", "A"}, {'A'}},
    {"SequenceBrokenByAControl", {"\x1b[1\r\x1b[2\x1b", "z"}, {0x0D, 0x1B, 'z'}},
    {"EraseKeyDisabled", {"\x7f"}, {0x7F}, "UTF-8", 0},
    {"EraseKeyCtrlH", {"\x08\x7f"}, {0x08, 0x7F}, "UTF-8", 0x08},
    {"Koi8rCyrillic", {"\xE1\xD1\x9A"}, {0x80, 0xEF, 0xFF}, "KOI8-R"},
    {"Koi8rBoxDrawingAndErase", {"\x80\x7f"}, {0xC4, 0x08}, "KOI8-R"},
    {"Koi8rAltKey",
     {"\x1b\xE1"
      "a"},
     {'a'},
     "KOI8-R"},
    {"Koi8rEscapeSequence", {"\x1b[1;2D\xE1"}, {0x80}, "KOI8-R"},
    // What a terminal sends unasked or in reply: none of it is typed.
    {"OscEndedByBel",
     {"a\x1b]0;title 1\x07"
      "b"},
     {'a', 'b'}},
    {"OscEndedByStringTerminator", {"\x1b]11;rgb:0000/0000/0000\x1b\\z"}, {'z'}},
    {"DcsApcPmSos", {"\x1bP1$r0m\x1b\\\x1b_app\x07\x1b^pm\x07\x1bXsos\x1b\\z"}, {'z'}},
    {"StringBodyHoldsEnterDigitsAndCyrillic",
     {"\x1b]2;1\r2\n\x7f\x08Ж\x07"
      "3"},
     {'3'}},
    {"StringSplitAcrossReads",
     {"\x1b]", "0;ti", "tle",
      "\x07"
      "z"},
     {'z'}},
    {"StringTerminatorSplitAcrossReads", {"\x1bP+q544e", "\x1b", "\\z"}, {'z'}},
    {"StringBrokenOffByASequence", {"\x1b]0;x\x1b[Az"}, {'z'}},
    {"StringAbandonedByCan",
     {"\x1b]0;x\x18"
      "z"},
     {'z'}},
    {"StringTypedByHandLeftByEscAndAKey", {"\x1b]", "12", "\x1b", "\r", "3"}, {'3'}},
    {"X10MouseReport", {"a\x1b[M #!b"}, {'a', 'b'}},
    {"X10MouseReportOfHighBytes", {"\x1b[M\xff\xe0\x80z"}, {'z'}},
    {"X10MouseReportSplitAcrossReads", {"\x1b[M", " ", "#", "!z"}, {'z'}},
    {"X10MouseReportOfControlBytes", {"\x1b[M\x1b\r\x07z"}, {'z'}},
    {"CsiWithParametersBeforeMIsNoMouse", {"\x1b[1Mz"}, {'z'}},
    {"Koi8rOsc", {"\x1b]0;\xE1\x07\xE1"}, {0x80}, "KOI8-R"},
};

struct KeyDecoderTable : testing::TestWithParam<KeyCase> {};
}  // namespace

TEST_P(KeyDecoderTable, DeliversTheKeys) { EXPECT_EQ(Decode(GetParam()), GetParam().keys); }

// The row's name becomes part of the test's name, so names must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, testing::ValuesIn(KeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, WaitsForAPauseOnlyWhereAnEscapeIsOpen) {
  KeyDecoder decoder;
  decoder.charset = &Charset("UTF-8");
  EXPECT_FALSE(KeyDecoderWaitsForPause(decoder));
  // A pause with nothing open is allowed and delivers no key.
  EXPECT_EQ(KeyDecoderPause(decoder), NoKey);
  KeyDecoderFeed(decoder, 0xD0);  // a character: no pause can end it
  EXPECT_FALSE(KeyDecoderWaitsForPause(decoder));
  EXPECT_EQ(KeyDecoderPause(decoder), NoKey);
  // The pause reported after 0xD0 didn't discard it: 0x96 still completes Ж, which is 0x86.
  EXPECT_EQ(KeyDecoderFeed(decoder, 0x96), 0x86);
  // Esc opens a wait, the bracket keeps it open, and the final letter A closes it.
  KeyDecoderFeed(decoder, 0x1B);
  EXPECT_TRUE(KeyDecoderWaitsForPause(decoder));
  KeyDecoderFeed(decoder, '[');
  EXPECT_TRUE(KeyDecoderWaitsForPause(decoder));
  KeyDecoderFeed(decoder, 'A');
  EXPECT_FALSE(KeyDecoderWaitsForPause(decoder));
}

// Lines typed before start-up went through the shell's settings, which made
// Enter an LF: there LF is Enter again; after them LF (Ctrl-J) is itself.
TEST(KeyDecoder, EnterTypedBeforeStartUpIsEnter) {
  for (bool enterIsLineFeed : {true, false}) {
    KeyDecoder decoder;
    decoder.charset = &Charset("UTF-8");
    // Counts bytes, not lines: "3 1" and the first three LFs make six, so the fourth LF is already
    // past the typed-ahead part.
    decoder.typedAhead = 6;
    decoder.typedAheadEnterIsLineFeed = enterIsLineFeed;
    std::vector<int> keys;
    // No NoKey filter is needed, as each of these bytes delivers a key and the results line up
    // with the input.
    for (char byte : std::string("3 1\n\n\n\n\r"))
      keys.push_back(KeyDecoderFeed(decoder, uint8_t(byte)));
    int enter = enterIsLineFeed ? 0x0D : 0x0A;
    EXPECT_EQ(keys, (std::vector<int>{'3', ' ', '1', enter, enter, enter, 0x0A, 0x0D}))
        << enterIsLineFeed;
  }
}
