// Runs with the options that stand in for typing (--points, --degree,
// --bounds, --step) and that pass over comment lines (--comments).
#include <gtest/gtest.h>

#include <string>

#include "tests/dialogue/program_run.h"

using namespace mnk::dialogue;

namespace {
const char Parabola[] = "0 1.1\r\n1 2.9\r\n2 9.2\r\n3 19.1\r\n4 32.8\r\n";

struct AnswerCase {
  const char* name;
  const char* answers[4];  // --points, --degree, --bounds, --step; null for none
  const char* keysAfter;   // what is typed after the answers given
  const char* typed;       // the same run typed in full
};

// Every answer, typed ahead, is the very typing of its line: the same
// screen, status and standard error, also where an answer is bad, holds
// more than one question's answer or leaves the rest to the keys.
const AnswerCase AnswerCases[] = {
    {"all four, then the final Enter", {"5", "2", "0 4", "0.5"}, "\r", "5\r2\r0 4\r0.5\r\r"},
    {"the first two; the table typed",
     {"5", "2", nullptr, nullptr},
     "0 4\r1\r\r",
     "5\r2\r0 4\r1\r\r"},
    {"the count and degree in one answer", {"5 2", "0 4", "1", nullptr}, "\r", "5 2\r0 4\r1\r\r"},
    {"a bad count", {"five", nullptr, nullptr, nullptr}, "", "five\r"},
    {"a degree beyond the arrays", {"9", "9", nullptr, nullptr}, "", "9\r9\r"},
    {"a zero step", {"5", "1", "0 4", "0"}, "\r", "5\r1\r0 4\r0\r\r"},
    {"Cyrillic and Backspace in an answer",
     {"5",
      "2\x08"
      "1",
      "0 4", "\xD1\x8B"},
     "\r",
     "5\r2\x08"
     "1\r0 4\r\xD1\x8B\r\r"},
    {"no final Enter: the input ends at the final wait",
     {"5", "2", "0 4", "2"},
     "",
     "5\r2\r0 4\r2\r"},
    {"no step: the input ends at its question", {"5", "2", "0 4", nullptr}, "", "5\r2\r0 4\r"},
};
}  // namespace

TEST(AnswerOptions, AreTheTypingOfTheirLines) {
  ScratchDirectory directory;
  std::string data = directory.Write("points.txt", Parabola);
  for (bool batch : {true, false}) {
    for (const AnswerCase& c : AnswerCases) {
      SCOPED_TRACE(std::string(c.name) + (batch ? ", batch" : ", terminal"));
      RunOptions answered{batch, data.c_str(), nullptr};
      for (int i = 0; i < 4; i++) answered.answers[i] = c.answers[i];
      ProgramRun withOptions = RunScripted(answered, c.keysAfter);
      ProgramRun typed = RunScripted({batch, data.c_str(), nullptr}, c.typed);
      EXPECT_EQ(withOptions.status, typed.status);
      EXPECT_EQ(withOptions.shown, typed.shown);
      EXPECT_EQ(withOptions.standardOutput, typed.standardOutput);
      EXPECT_EQ(withOptions.standardError, typed.standardError);
    }
  }
}

// The answers are the run's own: a second run in the process types none
// of them.
TEST(AnswerOptions, AreForgottenByTheNextRun) {
  ScratchDirectory directory;
  std::string data = directory.Write("points.txt", Parabola);
  RunOptions answered{true, data.c_str(), nullptr};
  answered.answers[0] = "5";
  RunScripted(answered, "2\r0 4\r1\r\r");
  ProgramRun next = RunScripted({true, data.c_str(), nullptr}, "");
  EXPECT_EQ(next.status, 255);
  EXPECT_EQ(next.shown,
            "\x8C\x8D\x8A\n\x8A\xAE\xAB\xA8\xE7\xA5\xE1\xE2\xA2\xAE \xAF\xA5\xE0\xA5"
            "\xAC\xA5\xAD\xAD\xEB\xE5 :\n");
}

namespace {
struct CommentCase {
  const char* name;
  const char* data;
  const char* keys;  // the count and degree, the bounds, the step
  const char* same;  // the data without comments that reads the same
};

const CommentCase CommentCases[] = {
    {"lines before, among and after the points",
     "# x y\r\n0 1\r\n# the middle\r\n1 3\r\n2 4\r\n# end\r\n", "3 1\r0 2\r1\r\r",
     "0 1\r\n1 3\r\n2 4\r\n"},
    {"blanks and tabs before the mark, LF line ends", "  \t# note\n0 1\n1 3\n", "2 1\r0 1\r1\r\r",
     "0 1\n1 3\n"},
    {"a comment line between x and y", "0\r\n# y follows\r\n1\r\n1 3\r\n", "2 1\r0 1\r1\r\r",
     "0\r\n1\r\n1 3\r\n"},
    {"an empty comment and one that ends the file without a line end", "#\r\n0 1\r\n1 3\r\n#",
     "2 1\r0 1\r1\r\r", "0 1\r\n1 3\r\n"},
    {"a mark after a point is the rest of its line, as always", "0 1 # one\r\n1 3 # two\r\n",
     "2 1\r0 1\r1\r\r", "0 1 x\r\n1 3 x\r\n"},
    {"a mark inside a point's line, before y: 106", "0 # one\r\n1 3\r\n", "2 1\r0 1\r1\r\r",
     "0 x\r\n1 3\r\n"},
    {"comment lines are not points: the short file is told", "# a\r\n0 1\r\n# b\r\n",
     "2 1\r0 1\r1\r\r", "0 1\r\n"},
    {"Ctrl-Z inside a comment ends the data", "0 1\r\n# a\x1a\r\n1 3\r\n", "2 1\r0 1\r1\r\r",
     "0 1\r\n\x1a"},
};
}  // namespace

TEST(CommentLines, ArePassedOverAsIfNotThere) {
  ScratchDirectory directory;
  for (const CommentCase& c : CommentCases) {
    SCOPED_TRACE(c.name);
    std::string commented = directory.Write("commented.txt", c.data);
    std::string plain = directory.Write("plain.txt", c.same);
    RunOptions withComments{true, commented.c_str(), nullptr};
    withComments.comments = true;
    ProgramRun run = RunScripted(withComments, c.keys);
    ProgramRun same = RunScripted({true, plain.c_str(), nullptr}, c.keys);
    EXPECT_EQ(run.status, same.status);
    EXPECT_EQ(run.shown, same.shown);
    // A bad number is told with its own file and text, at the same place.
    if (run.status == 106)
      EXPECT_NE(run.standardError.find(":1:3: the y of point 1 is not a number"), std::string::npos)
          << run.standardError;
    else
      EXPECT_EQ(run.standardError, same.standardError);
  }
}

// Without --comments a '#' line is a bad number, as it always was.
TEST(CommentLines, AreBadNumbersWithoutTheOption) {
  ScratchDirectory directory;
  std::string data = directory.Write("points.txt", "# x y\r\n0 1\r\n");
  ProgramRun run = RunScripted({true, data.c_str(), nullptr}, "1 0\r0 1\r1\r\r");
  EXPECT_EQ(run.status, 106);
}
