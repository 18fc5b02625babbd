// A whole run's table against the checked path over the same table: the
// rows are computed a block ahead and a block with a fault is taken again
// through the checked path, and the screen must show the very rows of the
// checked path and stop in the same row with the same error line, its
// location included, wherever in its block the fault falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/least_squares.h"
#include "core/table_rows.h"
#include "dialogue/screen_format.h"
#include "extended_values.h"
#include "runtime/numbers/format_number.h"
#include "stop_capture.h"
#include "tests/dialogue/program_run.h"

using namespace mnk::core;
using namespace mnk::dialogue;

namespace {
struct TableCase {
  const char* name;
  const char* points;  // x and y of each point in turn
  int16_t degree;
  const char* low;
  const char* high;
  const char* step;
  int rowCount;  // (high - low) / step + 1, rounded
  int status;
};

const TableCase Cases[] = {
    {"no fault: three blocks of a parabola", "0 1.1 1 2.9 2 9.2 3 19.1 4 32.8", 2, "0", "4", "0.03",
     134, 0},
    {"P too large at row 2, in the first block", "0 1 1 1e37", 1, "0", "100", "100", 2, 205},
    {"P too large at row 172, deep in the third block", "0 0 1 1e36", 1, "0", "200", "1", 201, 205},
    {"a parabola's P too large at row 132, a pair's second", "0 0 1 0 2 2e34", 2, "0", "200", "1",
     201, 205},
    {"x too large after the last row: the last block refused", "0 5", 0, "1e38", "1.7e38", "1e36",
     71, 205},
};

std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A column of the table as the screen shows it.
std::string Column(Real48 value) {
  char text[FormatRealMax];
  size_t length = FormatReal48(value, ColumnDecimals, text);
  return std::string(size_t(ColumnWidth) > length ? ColumnWidth - length : 0, ' ') +
         std::string(text, length);
}

// The checked path's rows as a batch run's screen shows them, a row a line.
std::string checkedScreen;
const TableOutput CheckedScreen = {
    [](Real48 x) { checkedScreen += Column(x); }, [](Real48 p) { checkedScreen += Column(p); },
    [] { checkedScreen += '\n'; },
    nullptr,  // the checked path hands over no block
};

class DriverTable : public StopCaptureTest {
 protected:
  // The checked path's table on the fit of the same points: its rows, and
  // where it stops, the error line where the cursor stands, then a line end.
  static std::string CheckedTable(const TableCase& c) {
    std::vector<std::string> points = Words(c.points);
    RealVector xs{}, ys{}, coeffs{};
    for (size_t i = 0; i < points.size() / 2; i++) {
      xs[i] = Stored(points[2 * i]);
      ys[i] = Stored(points[2 * i + 1]);
    }
    NormalSystem system{};
    BuildNormalSystem(int16_t(points.size() / 2 - 1), c.degree, xs, ys, system);
    SolveSystem(c.degree, system, coeffs);
    Real48 x = Stored(c.low);
    checkedScreen.clear();
    int status = StatusOf(
        [&] { TabulateChecked(c.degree, coeffs, x, Stored(c.step), c.rowCount, CheckedScreen); });
    EXPECT_EQ(status, c.status == 0 ? -1 : c.status);
    if (status != -1) checkedScreen += StopMessage().substr(0, ErrorMessageLength - 2) + "\n";
    return checkedScreen;
  }

  // The batch run with the points as its data file, typed ahead.
  static ProgramRun Run(const TableCase& c) {
    ScratchDirectory directory;
    std::vector<std::string> points = Words(c.points);
    std::string data;
    for (size_t i = 0; i < points.size(); i += 2) data += points[i] + " " + points[i + 1] + "\r\n";
    std::string path = directory.Write("points.txt", data);
    std::string keys = std::to_string(points.size() / 2) + " " + std::to_string(c.degree) + "\r" +
                       c.low + " " + c.high + "\r" + c.step + "\r";
    return RunScripted({true, path.c_str(), nullptr}, keys);
  }
};

TEST_F(DriverTable, ShowsTheCheckedPathsRowsAndStopsWhereItStops) {
  for (const TableCase& c : Cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = Run(c);
    EXPECT_EQ(run.status, c.status);
    // The table begins after the step's question, "Шаг Х:", and its answer.
    std::string step = "\x98\xA0\xA3 \x95:\n" + std::string(c.step) + "\n";
    size_t at = run.shown.find(step);
    ASSERT_NE(at, std::string::npos) << run.shown;
    // The rows, then the cursor's row at the end, empty.
    std::string table = CheckedTable(c);
    EXPECT_EQ(run.shown.substr(at + step.size()), table + "\n");
    EXPECT_EQ(run.standardOutput, "");
    // A stop is told on standard error with the row it came at: the one
    // after the rows written (the error line is the table's last line).
    long rows = long(std::count(table.begin(), table.end(), '\n')) - (c.status ? 1 : 0);
    EXPECT_EQ(run.standardError,
              c.status ? "mnk: a value beyond the stored range (about 1.7e38) at row " +
                             std::to_string(rows + 1) + " of the table (its x or P(x))\n"
                       : "");
  }
}
}  // namespace
