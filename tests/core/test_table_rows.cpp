// Rows computed ahead against the checked path, row by row: the very same
// values, or a refusal exactly when the checked path would stop within them.
#include <gtest/gtest.h>

#include <vector>

#include "core/table_rows.h"
#include "extended_values.h"
#include "stop_capture.h"

using namespace mnk::core;

namespace {
Real48 R(long double v) { return ExtendedToReal48(ExtOf(v)); }

struct Table {
  const char* name;
  std::vector<long double> coeffs;  // the constant term first
  long double x, step;
  int count;
};

class TableRows : public StopCaptureTest {};

TEST_F(TableRows, GiveTheCheckedValuesOrRefuseWhereTheCheckedPathStops) {
  const Table tables[] = {
      {"a line from 0 by 1", {1, 2}, 0, 1, TableBlockRows},
      {"a parabola by a step that is no binary fraction",
       {1.0143L, 0.1314L, 1.9571L},
       -3,
       0.1L,
       64},
      {"degree 8, rounded at every step, an odd count of rows",
       {1, -1, 0.5L, -0.25L, 3, 1e-3L, 7, -2, 0.125L},
       -2,
       0.07L,
       61},
      {"a degree of -1 is 0", {}, 5, -1, 3},
      {"ties at the 41st bit round away from zero", {0, 1}, 1, 0x1p-40L, 8},
      {"x falls below the smallest Real48 and is 0", {1, 1}, 0x1p-120L, -0x1.fffp-121L, 4},
      {"P too large to store at the 19th row", {0, 1e37L}, 0, 1, 40},
      {"x too large to store at the 9th row", {1}, 1e38L, 1e37L, 20},
      {"x too large to store only after the last row", {1}, 1e38L, 1e37L, 7},
      {"x too large to store at the 9th row of a parabola", {1, 0, 1e-40L}, 1e38L, 1e37L, 11},
      {"P of a parabola too large at the 6th row", {0, 0, 1e37L}, 0, 1, 9},
      {"one row", {2, 3}, 4, 5, 1},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    RealVector coeffs{};
    for (size_t i = 0; i < t.coeffs.size(); i++) coeffs[i] = R(t.coeffs[i]);
    int16_t degree = int16_t(t.coeffs.size()) - 1;
    Real48 x = R(t.x), step = R(t.step);
    // The checked path, as the table is written without a block.
    std::vector<Real48> xs, ps;
    Real48 next = x;
    int status = StatusOf([&] {
      for (int i = 0; i < t.count; i++) {
        xs.push_back(next);
        ps.push_back(EvalPolynomial(degree, coeffs, next));
        next = ExtendedToReal48(Real48ToExtended(next) + Real48ToExtended(step));
      }
    });
    TableBlock block{};
    bool computed = true;
    EXPECT_EQ(StatusOf([&] { computed = TabulateRows(degree, coeffs, x, step, t.count, block); }),
              -1);
    if (status != -1) {
      EXPECT_EQ(status, 205);
      EXPECT_FALSE(computed);
      continue;
    }
    ASSERT_TRUE(computed);
    for (int i = 0; i < t.count; i++) {
      EXPECT_EQ(block.x[i], xs[i]) << i;
      EXPECT_EQ(block.p[i], ps[i]) << i;
    }
    EXPECT_EQ(block.next, next);
  }
}
}  // namespace
