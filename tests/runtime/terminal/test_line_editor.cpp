/*
 * Checks line editing by its two results, the echo produced for the keys and the line left in the
 * editor's buffer. A LineCase types its earlier lines into a LineEditor through TypeLine, drops
 * the recall if asked, then types the line under test and compares both results. One editor must
 * serve the whole case, because Ctrl-D and Ctrl-F recall text that earlier typing left in it. A
 * last test looks into the buffer behind the finished line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/terminal/line_editor.h"

using namespace mnk::terminal;

namespace {
// Steps back, overwrites the character with a blank and steps back again, since a backspace alone
// only moves the cursor.
const std::string Rub = "\b \b";  // the echo of one removed character

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string result;
  while (times-- > 0) result += text;
  return result;
}

// One script for an editor. Each earlier line must hold its own Enter (\r), or the case fails
// before the line under test.
struct LineCase {
  const char* name;
  std::vector<std::string> earlierLines;  // typed and ended before, in order
  bool discarded;                         // DiscardPendingInput came after them
  std::string keys;                       // the line under test
  std::string echo;                       // all that the keys echoed
  std::string line;                       // the finished line; "" if not ended
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// An empty line means that no key ended it, because even Enter on an empty line stores CR LF.
struct Outcome {
  std::string echo, line;
};

// Feeds keys until one ends the line; returns the echo and the line.
Outcome TypeLine(LineEditor& editor, const std::string& keys) {
  Outcome outcome;
  // Begins a new line in the same editor without losing what can be recalled from the one before.
  LineEditorStart(editor);
  for (char key : keys) {
    // The echo gathers in one string over all keys. A true result means that this key ended the
    // line.
    if (LineEditorKey(editor, static_cast<uint8_t>(key), outcome.echo)) {
      // lineLength counts the CR LF too, so "5 2" and Enter give 5.
      outcome.line.assign(reinterpret_cast<const char*>(editor.stored), editor.lineLength);
      // Keys after the one that ends the line are not fed.
      break;
    }
  }
  return outcome;
}

// Four characters more than a line takes, so the last four must leave neither echo nor text. These
// strings stand before LineCases because constants in one file are set up in order and the table
// copies them.
const std::string Long130 = Repeat("0123456789", 13);
const std::string Kept126 = Long130.substr(0, 126);

// Recall continues from the current length up to a limit. In
// TypingRaisesTheLimitAboveThePreviousLine the earlier "ab" sets it to 2, typing "abcde" raises it
// to 5, three backspaces leave "ab", and Ctrl-F then brings back "cde".
const LineCase LineCases[] = {
    {"TypedLineEndsWithCrLf", {}, false, "5 2\r", "5 2\r\n", "5 2\r\n"},
    {"EnterOnAnEmptyLine", {}, false, "\r", "\r\n", "\r\n"},
    {"CyrillicIsStoredAndEchoed", {}, false, "\x8C\xAD\r", "\x8C\xAD\r\n", "\x8C\xAD\r\n"},
    {"BackspaceCtrlHAndCtrlSRemoveTheLast",
     {},
     false,
     "abcd\b\x13\r",
     "abcd" + Rub + Rub + "\r\n",
     "ab\r\n"},
    {"BackspaceOnAnEmptyLineEchoesNothing", {}, false, "\b\x13\r", "\r\n", "\r\n"},
    {"EscapeRemovesAllLastFirst",
     {},
     false,
     "abc\x1b"
     "d\r",
     "abc" + Repeat(Rub, 3) + "d\r\n",
     "d\r\n"},
    {"CtrlARemovesAll", {}, false, "ab\x01\r", "ab" + Repeat(Rub, 2) + "\r\n", "\r\n"},
    {"OtherControlsAreIgnored",
     {},
     false,
     "a\t\x03\x1a\n\x02\x0c\x1c"
     "b\r",
     "ab\r\n",
     "ab\r\n"},
    {"NoEnterNoLine", {}, false, "ab\t", "ab", ""},
    // Recall.
    {"CtrlFRetypesThePreviousLine", {"0 2\r"}, false, "\x06\r", "0 2\r\n", "0 2\r\n"},
    {"CtrlFRetypesTheRestAfterATypedOne", {"0 2\r"}, false, "1\x06\r", "1 2\r\n", "1 2\r\n"},
    {"CtrlDRetypesOneCharacter", {"0 2\r"}, false, "\x04\x04\r", "0 \r\n", "0 \r\n"},
    {"FirstLineRecallsOnlyWhatWasRemoved",
     {},
     false,
     "\x06\x04"
     "123\b\b\x04",
     "123" + Rub + Rub + "2",
     ""},
    {"FirstLineCtrlFBringsBackTheRest",
     {},
     false,
     "123\b\b\x04\x06\r",
     "123" + Rub + Rub + "23\r\n",
     "123\r\n"},
    {"EscapeThenCtrlFBringsItAllBack",
     {},
     false,
     "abc\x1b\x06\r",
     "abc" + Repeat(Rub, 3) + "abc\r\n",
     "abc\r\n"},
    {"NothingToRecallAfterDiscard", {"0 2\r"}, true, "\x06\x04\r", "\r\n", "\r\n"},
    {"AfterDiscardRemovedCharactersComeBack",
     {"0 2\r"},
     true,
     "7\b\x06\x06\r",
     "7" + Rub + "7\r\n",
     "7\r\n"},
    {"RecallReachesIntoAnOlderLongerLine",
     {"abcdef\r"},
     false,
     "xy\x06\r",
     "xycdef\r\n",
     "xycdef\r\n"},
    {"RecallStopsAtTheShorterPreviousLine",
     {"abcdef\r", "xy\r"},
     false,
     "\x06\r",
     "xy\r\n",
     "xy\r\n"},
    {"TypingRaisesTheLimitAboveThePreviousLine",
     {"ab\r"},
     false,
     "abcde\b\b\b\x06\r",
     "abcde" + Repeat(Rub, 3) + "cde\r\n",
     "abcde\r\n"},
    // The 126-character limit.
    {"TypingStopsAt126",
     {},
     false,
     Long130 + "\b\r",
     Kept126 + Rub + "\r\n",
     Kept126.substr(0, 125) + "\r\n"},
    {"AFullLineStillEnds", {}, false, Long130 + "\r", Kept126 + "\r\n", Kept126 + "\r\n"},
    {"AFullLineStillClears",
     {},
     false,
     Long130 + "\x1bq\r",
     Kept126 + Repeat(Rub, 126) + "q\r\n",
     "q\r\n"},
    {"RecallOfAFullLineStopsAt126",
     {Kept126 + "\r"},
     false,
     "\x06\x04\x06\r",
     Kept126 + "\r\n",
     Kept126 + "\r\n"},
};

struct LineEditorTable : testing::TestWithParam<LineCase> {};
}  // namespace

TEST_P(LineEditorTable, EchoesAndStoresTheLine) {
  const LineCase& c = GetParam();
  LineEditor editor;
  // Stops the case if an earlier line never ended, as the recall under test would then rest on a
  // wrong start.
  for (const std::string& line : c.earlierLines) ASSERT_NE(TypeLine(editor, line).line, "");
  // Falls between two lines: the earlier ones are finished, and TypeLine starts the next one
  // itself.
  if (c.discarded) LineEditorForgetRecall(editor);
  Outcome outcome = TypeLine(editor, c.keys);
  EXPECT_EQ(outcome.echo, c.echo);
  EXPECT_EQ(outcome.line, c.line);
}

// Each row's name becomes a test name, so it must be unique and a plain identifier.
INSTANTIATE_TEST_SUITE_P(Lines, LineEditorTable, testing::ValuesIn(LineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Removed characters stay in the stored text behind the line's end, and the
// finished line is CR LF right after its characters.
TEST(LineEditor, StoredTextKeepsWhatWasRemoved) {
  LineEditor editor;
  TypeLine(editor, "hello\b\b\b\r");
  // After three removals "he" is left, and CR LF overwrites both l's, while the o behind them
  // stays. The last two bytes were never typed and are still zero. The explicit length of 7 is
  // needed because a plain C string would end at the first zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(editor.stored), 7),
            std::string("he\r\no\0\0", 7));
  // Two characters and CR LF; the o left behind them doesn't count.
  EXPECT_EQ(editor.lineLength, 4u);
}
