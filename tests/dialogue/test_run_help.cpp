// The help a run with options gives at its end: an error stop in words,
// and warnings on results not meant. Each is a line on standard error; the
// screen and the status stay the run's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/dialogue/program_run.h"

using namespace mnk::dialogue;

namespace {
struct HelpCase {
  const char* name;
  const char* data;  // the data file points.txt; null: none there
  const char* keys;  // the count and degree, the bounds, the step, Enter
  int status;
  const char* told;  // standard error, the data file's path as FILE
};

const char* const Seven = "-3 1.1\r\n-2 2.9\r\n-1 9.2\r\n0 19.1\r\n1 32.8\r\n2 51.3\r\n3 72.6\r\n";
const char* const SevenFar =
    "997 1.1\r\n998 2.9\r\n999 9.2\r\n1000 19.1\r\n1001 32.8\r\n1002 51.3\r\n1003 72.6\r\n";

const HelpCase Cases[] = {
    // Bad numbers in the data file: where, which value, the likely cause.
    {"a comment line", "1 1\r\n# note\r\n2 2\r\n", "2 1\r0 1\r1\r\r", 106,
     "mnk: FILE:2:1: the x of point 2 is not a number: '#' (a comment line? --comments passes "
     "lines that start with #)\n"},
    {"a decimal comma, LF lines", "1 1\n2 2,5\n", "2 1\r0 1\r1\r\r", 106,
     "mnk: FILE:2:3: the y of point 2 is not a number: '2,5' (a decimal comma? a number takes a "
     "point (1.5), and values are separated by blanks)\n"},
    {"a CSV line", "1,2,3\r\n", "1 0\r0 1\r1\r\r", 106,
     "mnk: FILE:1:1: the x of point 1 is not a number: '1,2,3' (values separated by commas "
     "(CSV)? they are separated by blanks, and a number takes a point (1.5))\n"},
    {"a byte-order mark",
     "\xEF\xBB\xBF"
     "1 1\r\n",
     "1 0\r0 1\r1\r\r", 106,
     "mnk: FILE:1:1: the x of point 1 is not a number: '\\357\\273\\277"
     "1' (the file starts with a "
     "byte-order mark (EF BB BF): save it without one)\n"},
    {"a word after CR-only lines, a control byte shown",
     "1 1\r2 2\r\rab\x7f"
     "c 3\r",
     "3 1\r0 1\r1\r\r", 106, "mnk: FILE:4:1: the x of point 3 is not a number: 'ab\\177c'\n"},
    {"a value beyond the stored range", "1 1e39\r\n", "1 0\r0 1\r1\r\r", 205,
     "mnk: FILE:1:3: the y of point 1 is beyond the stored range (about 1.7e38): '1e39'\n"},
    {"a missing data file", nullptr, "1 0\r", 2,
     "mnk: cannot open the data file 'FILE': no such file\n"},
    // Bad answers: the question as shown, the answer typed.
    {"a count that is no number", Seven, "seven\r", 106,
     "mnk: the answer 'seven' to the question \"Количество переменных :\" is not a number\n"},
    {"a step that is no number", Seven, "7 1\r0 1\r1,5\r", 106,
     "mnk: the answer '1,5' to the question \"Шаг Х:\" is not a number\n"},
    // The fit's stops in words.
    {"no two distinct x: 207", "1 1\r\n1 2\r\n", "2 1\r0 1\r1\r\r", 207,
     "mnk: the points do not determine a polynomial of degree 1: the elimination met a zero pivot "
     "(fewer distinct x than 2?)\n"},
    {"more points than the arrays hold", Seven, "10 1\r", 201,
     "mnk: the data file held 7 points; points 8 to 9 were read as (0, 0)\n"
     "mnk: more points asked for than the arrays hold (9); --max-points N gives room for N\n"},
    {"a degree above the arrays'", Seven, "7 9\r", 201,
     "mnk: degree 9 is above 8, the most the arrays hold; --max-points N gives room for degree "
     "N-1\n"},
    {"a sum beyond the stored range", "1e20 1\r\n", "1 2\r", 205,
     "mnk: a value beyond the stored range (about 1.7e38) while building the sums, at point 1 "
     "(x^4 or x^2*y); scale x or y, or take a lower degree\n"},
    {"a step of 0", Seven, "7 1\r0 1\r0\r", 200,
     "mnk: the table's step is 0: its row count (high - low)/step divides by zero\n"},
    // Warnings, each with its near twin that gives none.
    {"far from 0: badly conditioned", SevenFar, "7 3\r997 1003\r1\r\r", 0,
     "mnk: warning: the fit is badly conditioned: the elimination cancels most digits of a "
     "pivot, so the coefficients may be wrong from the first digit; centre or scale x (subtract "
     "its mean)\n"},
    {"the same points centred", Seven, "7 3\r-3 3\r1\r\r", 0, ""},
    {"a degree above the points", "0 1\r\n1 2\r\n2 5\r\n", "3 3\r0 1\r1\r\r", 0,
     "mnk: warning: degree 3 from 3 points: the points do not determine the polynomial (it takes "
     "4)\n"},
    {"the degree the points take", "0 1\r\n1 2\r\n2 5\r\n", "3 2\r0 1\r1\r\r", 0, ""},
    {"rows that wrap in 16 bits", Seven, "7 1\r0 70000\r1\r\r", 0,
     "mnk: warning: the table asked for (high - low)/step + 1 = 70001 rows; the count is kept "
     "in 16 bits, so 4465 were printed\n"},
    {"the largest table", Seven, "7 1\r0 32766\r1\r\r", 0, ""},
    {"no rows", Seven, "7 1\r1 0\r1\r\r", 0,
     "mnk: warning: the table asked for (high - low)/step + 1 = 0 rows: none printed\n"},
    {"points left unread", Seven, "6 1\r0 1\r1\r\r", 0,
     "mnk: warning: the data file holds more than the 6 points asked for (from FILE:7:1 on): not "
     "read\n"},
    {"only blanks and a Ctrl-Z after the last point",
     "1 1\r\n2 3\r\n  \r\n\x1a"
     "5 5\r\n",
     "2 1\r0 1\r1\r\r", 0, ""},
};

std::string WithFile(std::string text, const std::string& path) {
  for (size_t at; (at = text.find("FILE")) != std::string::npos;) text.replace(at, 4, path);
  return text;
}
}  // namespace

TEST(RunHelp, TellsEachCaseInOneLineAfterTheRun) {
  setenv("LC_ALL", "C.UTF-8", 1);
  for (const HelpCase& c : Cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    std::string path = c.data ? directory.Write("points.txt", c.data) : directory.Path("none.txt");
    ProgramRun run = RunScripted({true, path.c_str(), nullptr}, c.keys);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.standardError, WithFile(c.told, path));
  }
}

// The screen and the status are those of the run without the help: the
// same data, with and without a line of help on standard error.
TEST(RunHelp, LeavesTheScreenAsItWas) {
  ScratchDirectory directory;
  std::string far = directory.Write("far.txt", SevenFar);
  std::string twin = directory.Write("twin.txt", SevenFar + std::string("# more\r\n"));
  ProgramRun told = RunScripted({true, twin.c_str(), nullptr}, "7 3\r997 1003\r1\r\r");
  ProgramRun plain = RunScripted({true, far.c_str(), nullptr}, "7 3\r997 1003\r1\r\r");
  EXPECT_EQ(told.shown, plain.shown);
  EXPECT_EQ(told.status, plain.status);
  EXPECT_NE(told.standardError, plain.standardError);
}

// Drive C: found in MNK_DRIVE_C is named with the path tried.
TEST(RunHelp, NamesHowDriveCWasFound) {
  ScratchDirectory directory;
  setenv("MNK_DRIVE_C", directory.Path("").c_str(), 1);
  ProgramRun run = RunScripted({true, nullptr, nullptr}, "1 0\r");
  unsetenv("MNK_DRIVE_C");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.standardError.find("no such file; drive C: is MNK_DRIVE_C=" + directory.Path("")),
            std::string::npos)
      << run.standardError;
}

// Without options the run is the DOS program's, which tells nothing.
TEST(RunHelp, TellsNothingWithoutOptions) {
  ScratchDirectory directory;
  directory.Write("\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt", "1 1\r\n2 2,5\r\n");
  setenv("MNK_DRIVE_C", directory.Path("").c_str(), 1);
  ProgramRun run = RunScripted({}, "2 1\r0 1\r1\r\r");
  unsetenv("MNK_DRIVE_C");
  EXPECT_EQ(run.status, 106);
  EXPECT_EQ(run.standardError, "");
}
