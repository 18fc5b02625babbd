// The table file of whole runs (--table), byte for byte: its header lines
// (the degree, the coefficients as the screen shows them and in full, each
// point with its residual, the sum of squares, the columns), its rows, and
// its last line.
#include <gtest/gtest.h>

#include <string>

#include "tests/dialogue/program_run.h"

using namespace mnk::dialogue;

namespace {
// The error line the screen shows, without its "!": the cause a stopped
// table's last line names.
std::string ErrorOnScreen(const std::string& shown) {
  size_t at = shown.find("Runtime error ");
  if (at == std::string::npos) return "(no error line)";
  return shown.substr(at, shown.find('!', at) - at);
}

struct TableFileCase {
  const char* name;
  const char* data;
  const char* keys;  // typed ahead: the count and degree, the bounds, the step
  int status;
  std::string file;  // ending in the screen's error line when it stops
};

const TableFileCase Cases[] = {
    {"the sample's parabola",
     "0   1.1   point 1: x = 0, its measured y\r\n1   2.9\r\n2   9.2\r\n3  19.1\r\n4  32.8\r\n",
     "5 2\r0 4\r1\r", 0,
     "# mnk: least-squares polynomial of degree 2\n"
     "# coefficients, constant term first: 1.0143 0.1314 1.9571\n"
     "# coefficients in full: 1.01428571422 0.1314285714761 1.957142857136\n"
     "# point 1: 0 1.1 -0.0857142857803\n"
     "# point 2: 1 2.9 0.202857142831\n"
     "# point 3: 2 9.2 -0.09428571428\n"
     "# point 4: 3 19.1 -0.0771428571315\n"
     "# point 5: 4 32.8 0.0542857143446\n"
     "# sum of squared residuals: 0.06628571429\n"
     "# standard errors: 0.1713333068692 0.2029577215512 0.0486553896185\n"
     "# residual standard deviation: 0.1820517979725 (2 degrees of freedom)\n"
     "# R^2: 0.999903557482\n"
     "# x\tp(x)\n"
     "0.0000\t1.0143\n"
     "1.0000\t3.1029\n"
     "2.0000\t9.1057\n"
     "3.0000\t19.0229\n"
     "4.0000\t32.8543\n"
     "# end: 5 rows\n"},
    {"a negative degree: no coefficients, P is 0", "1 2\r\n3 -4\r\n", "2 -1\r0 1\r1\r", 0,
     "# mnk: least-squares polynomial of degree -1\n"
     "# coefficients, constant term first:\n"
     "# coefficients in full:\n"
     "# point 1: 1 2 -2\n"
     "# point 2: 3 -4 4\n"
     "# sum of squared residuals: 20\n"
     "# standard errors:\n"
     "# residual standard deviation: 3.16227766017 (2 degrees of freedom)\n"
     "# R^2: -0.1111111111113\n"
     "# x\tp(x)\n"
     "0.0000\t0.0000\n"
     "1.0000\t0.0000\n"
     "# end: 2 rows\n"},
    {"a sum of squares beyond the stored range", "0 1e38\r\n1 -1e38\r\n", "2 0\r0 1\r1\r", 0,
     "# mnk: least-squares polynomial of degree 0\n"
     "# coefficients, constant term first: 0.0000\n"
     "# coefficients in full: 0\n"
     "# point 1: 0 1e+38 -1e+38\n"
     "# point 2: 1 -1e+38 1e+38\n"
     "# sum of squared residuals: overflow\n"
     "# standard errors: overflow\n"
     "# residual standard deviation: overflow (1 degree of freedom)\n"
     "# R^2: overflow\n"
     "# x\tp(x)\n"
     "0.0000\t0.0000\n"
     "1.0000\t0.0000\n"
     "# end: 2 rows\n"},
    {"a stop in the table: the rows before it, whole", "0 0\r\n1 1e36\r\n", "2 1\r169 200\r1\r",
     205,
     "# mnk: least-squares polynomial of degree 1\n"
     "# coefficients, constant term first: 0.0000 999999999999966543000000000000000000.0000\n"
     "# coefficients in full: 0 1e+36\n"
     "# point 1: 0 0 0\n"
     "# point 2: 1 1e+36 0\n"
     "# sum of squared residuals: 0\n"
     "# standard errors: undetermined undetermined\n"
     "# residual standard deviation: undetermined (0 degrees of freedom)\n"
     "# R^2: undetermined\n"
     "# x\tp(x)\n"
     "169.0000\t1.68999999999935108E+0038\n"
     "170.0000\t1.70000000000001566E+0038\n"
     "# stopped after 2 rows: "},
    {"a stop in the fit: the old file stays as it was", "0 1\r\n", "3 1\r0 1\r1\r", 207,
     "an old table\n"},
};
}  // namespace

TEST(TableFile, HeaderRowsAndEndOfWholeRuns) {
  for (const TableFileCase& c : Cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    std::string data = directory.Write("points.txt", c.data);
    std::string table = directory.Write("table.tsv", "an old table\n");
    ProgramRun run = RunScripted({true, data.c_str(), table.c_str()}, c.keys);
    EXPECT_EQ(run.status, c.status);
    std::string expected = c.file;
    if (c.status == 205) expected += ErrorOnScreen(run.shown) + "\n";
    EXPECT_EQ(FileBytes(table), expected);
  }
}
