// The table a block at a time against the checked path over the whole
// table: the same rows, and a stop at the same row with the same message;
// the blocks before the one that faults come from the fast path, that
// block and nothing after it from the checked path.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/table_rows.h"
#include "extended_values.h"
#include "stop_capture.h"

using namespace mnk::core;

namespace {
// One row as it was handed over: by which path, and its values. The
// checked path hands over a row in pieces; a row whose P stopped the run
// has its x only.
struct Row {
  bool checked;
  Real48 x, p;
  bool whole;
  friend bool operator==(const Row&, const Row&) = default;
};
std::vector<Row> rows;

const TableOutput Recorder = {
    [](Real48 x) {
      rows.push_back({true, x, {}, false});
    },
    [](Real48 p) { rows.back().p = p; },
    [] { rows.back().whole = true; },
    [](const TableBlock& block, int count) {
      ASSERT_GE(count, 1);
      ASSERT_LE(count, TableBlockRows);
      for (int i = 0; i < count; i++) rows.push_back({false, block.x[i], block.p[i], true});
    },
};

// What a whole table gave: its rows, how it ended, the x it left.
struct Outcome {
  std::vector<Row> rows;
  int status;
  std::string message;
  Real48 next;
};

// Where the checked path stops: a P too large to store stops right after
// its row's x; an x too large, after the row before it, whole (the x after
// the last row is worked out too).
enum class Stop { None, P, X };

struct Table {
  const char* name;
  std::vector<long double> coeffs;  // the constant term first
  long double x, step;
  int rowCount;
  Stop stop = Stop::None;
  int stopRow = 0;  // the row whose P, or whose x, is too large
};

// Powers of two keep every value exact, so the fault falls at the row
// chosen, and every x and P before it stays in range.
constexpr long double P111 = 0x1p111L, P119 = 0x1p119L;
// x from 257 - n by 1 is 256 at row n, where P = 2^119 x (a line) or
// 2^111 x^2 (a parabola) is 2^127, too large to store.
constexpr long double PStopsAt(int row) { return 257 - row; }
// x from 2^119 (257 - n) by 2^119 is 2^127 at row n.
constexpr long double XStopsAt(int row) { return P119 * (257 - row); }
// Small enough that P = x^2 / 2^128 stays in range however large x grows.
constexpr long double Tiny = 0x1p-128L;

class TableRows : public StopCaptureTest {
 protected:
  Outcome Run(const Table& t, void (*tabulate)(int16_t, const RealVector&, Real48&, Real48, int,
                                               const TableOutput&)) {
    RealVector coeffs{};
    for (size_t i = 0; i < t.coeffs.size(); i++) coeffs[i] = Stored(t.coeffs[i]);
    int16_t degree = int16_t(t.coeffs.size()) - 1;
    Real48 x = Stored(t.x), step = Stored(t.step);
    rows.clear();
    int status = StatusOf([&] { tabulate(degree, coeffs, x, step, t.rowCount, Recorder); });
    return {rows, status, StopMessage(), x};
  }
};

void Checked(int16_t degree, const RealVector& coeffs, Real48& x, Real48 step, int rowCount,
             const TableOutput& output) {
  TabulateChecked(degree, coeffs, x, step, rowCount, output);
}

TEST_F(TableRows, ABlockAtATimeIsTheCheckedPathOverTheWholeTable) {
  const Table tables[] = {
      {"a line from 0 by 1, two blocks and a row", {1, 2}, 0, 1, 129},
      {"a parabola by a step that is no binary fraction",
       {1.0143L, 0.1314L, 1.9571L},
       -3,
       0.1L,
       200},
      {"degree 8, rounded at every step, an odd count of rows",
       {1, -1, 0.5L, -0.25L, 3, 1e-3L, 7, -2, 0.125L},
       -2,
       0.07L,
       61},
      {"a degree of -1 is 0", {}, 5, -1, 3},
      {"ties at the 41st bit round away from zero", {0, 1}, 1, 0x1p-40L, 70},
      {"x falls below the smallest Real48 and is 0", {1, 1}, 0x1p-120L, -0x1.fffp-121L, 4},
      {"no rows", {1, 2}, 0, 1, 0},
      {"a row count below 1 is no rows", {1, 2}, 0, 1, -5},
      {"a line, P at row 63", {0, P119}, PStopsAt(63), 1, 100, Stop::P, 63},
      {"a line, P at row 64, the block's last", {0, P119}, PStopsAt(64), 1, 100, Stop::P, 64},
      {"a line, P at row 65, the next block's first", {0, P119}, PStopsAt(65), 1, 100, Stop::P, 65},
      {"a line, P at row 128", {0, P119}, PStopsAt(128), 1, 200, Stop::P, 128},
      {"a line, P at row 129", {0, P119}, PStopsAt(129), 1, 200, Stop::P, 129},
      {"a parabola, P at row 63, a pair's first", {0, 0, P111}, PStopsAt(63), 1, 100, Stop::P, 63},
      {"a parabola, P at row 64, a pair's second", {0, 0, P111}, PStopsAt(64), 1, 100, Stop::P, 64},
      {"a parabola, P at row 65", {0, 0, P111}, PStopsAt(65), 1, 100, Stop::P, 65},
      {"a parabola, P at row 128", {0, 0, P111}, PStopsAt(128), 1, 200, Stop::P, 128},
      {"a parabola, P at the lone last row, 129",
       {0, 0, P111},
       PStopsAt(129),
       1,
       129,
       Stop::P,
       129},
      {"a constant, x at row 63", {1}, XStopsAt(63), P119, 100, Stop::X, 63},
      {"a constant, x at row 64", {1}, XStopsAt(64), P119, 100, Stop::X, 64},
      {"a constant, x at row 65: the first block's next x",
       {1},
       XStopsAt(65),
       P119,
       100,
       Stop::X,
       65},
      {"a parabola, x at row 128", {0, 0, Tiny}, XStopsAt(128), P119, 200, Stop::X, 128},
      {"a parabola, x at row 129", {0, 0, Tiny}, XStopsAt(129), P119, 200, Stop::X, 129},
      {"the last block refused: x after the last row", {1}, XStopsAt(71), P119, 70, Stop::X, 71},
      {"the last block refused: x after a parabola's lone last row",
       {0, 0, Tiny},
       XStopsAt(66),
       P119,
       65,
       Stop::X,
       66},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    Outcome checked = Run(t, Checked);
    Outcome blocks = Run(t, Tabulate);
    // The case is what its name says: the checked path stops where it should.
    switch (t.stop) {
      case Stop::None:
        EXPECT_EQ(checked.status, -1);
        EXPECT_EQ(checked.rows.size(), size_t(std::max(t.rowCount, 0)));
        break;
      case Stop::P:
        EXPECT_EQ(checked.status, 205);
        ASSERT_EQ(checked.rows.size(), size_t(t.stopRow));
        EXPECT_FALSE(checked.rows.back().whole);
        break;
      case Stop::X:
        EXPECT_EQ(checked.status, 205);
        ASSERT_EQ(checked.rows.size(), size_t(t.stopRow - 1));
        EXPECT_TRUE(checked.rows.back().whole);
        break;
    }
    // The block that stops is the one that works out the faulting value:
    // P's row's, or the row's before the x.
    int faultingRow = t.stop == Stop::P ? t.stopRow : t.stopRow - 1;
    int replayFrom =
        t.stop == Stop::None ? INT_MAX : (faultingRow - 1) / TableBlockRows * TableBlockRows;
    ASSERT_EQ(blocks.rows.size(), checked.rows.size());
    for (size_t i = 0; i < checked.rows.size(); i++) {
      SCOPED_TRACE(testing::Message() << "row " << i + 1);
      Row expected = checked.rows[i];
      expected.checked = int(i) >= replayFrom;
      EXPECT_EQ(blocks.rows[i], expected);
    }
    EXPECT_EQ(blocks.status, checked.status);
    EXPECT_EQ(blocks.message, checked.message);
    if (checked.status == -1) {
      EXPECT_EQ(blocks.next, checked.next);
    }
  }
}
}  // namespace
