/*
 * Checks the fitting of polynomials by least squares on Real48 values. A Fit holds the points;
 * BuildNormalSystem turns them into a matrix of moments with the right-hand side in its last
 * column, and SolveSystem reduces that to coefficients, constant term first. Other tests look at
 * the matrix alone, at the power and polynomial evaluation, and at the status with which a fit
 * that has no single answer stops.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/least_squares.h"
#include "extended_values.h"
#include "stop_capture.h"

using namespace mnk::core;

namespace {
long double V(Real48 r) { return LongDoubleOf(Real48ToExtended(r)); }

struct Fit {
  RealVector xs{}, ys{}, coeffs{};
  NormalSystem system{};
  // The index of the last point, not a count: -1 means no points, and three points give 2.
  int16_t lastIndex = -1;

  Fit(std::vector<std::pair<long double, long double>> points) {
    for (auto [x, y] : points) {
      ++lastIndex;
      xs[lastIndex] = Stored(x);
      ys[lastIndex] = Stored(y);
    }
  }
  void Run(int16_t degree) {
    BuildNormalSystem(lastIndex, degree, xs, ys, system);
    SolveSystem(degree, system, coeffs);
  }
};

class LeastSquares : public StopCaptureTest {};
}  // namespace

TEST_F(LeastSquares, FitsTheWorkedExamples) {
  // The system is 3 3 | 9 over 3 5 | 13; elimination leaves 2 | 4, so the slope is 2 and the
  // constant (9 - 3*2) / 3 = 1.
  Fit line({{0, 1}, {1, 3}, {2, 5}});
  line.Run(1);
  EXPECT_EQ(V(line.coeffs[0]), 1.0L);
  EXPECT_EQ(V(line.coeffs[1]), 2.0L);

  Fit parabola({{0, 1}, {1, 2}, {2, 5}, {3, 10}});
  parabola.Run(2);
  EXPECT_NEAR(V(parabola.coeffs[0]), 1.0L, 1e-9L);
  EXPECT_NEAR(V(parabola.coeffs[1]), 0.0L, 1e-9L);
  EXPECT_NEAR(V(parabola.coeffs[2]), 1.0L, 1e-9L);

  Fit mean({{0, 1}, {5, 2}, {7, 6}});
  mean.Run(0);
  EXPECT_EQ(mean.coeffs[0], Stored(3));
}

TEST_F(LeastSquares, NormalSystemIsTheHankelMatrixOfTheMoments) {
  Fit fit({{1, 1}, {2, 3}, {3, 2}});
  BuildNormalSystem(fit.lastIndex, 2, fit.xs, fit.ys, fit.system);
  const long double S[] = {3, 6, 14, 36, 98};  // sums of x^0 .. x^4
  const long double T[] = {6, 13, 31};         // sums of x^r * y
  for (int r = 0; r <= 2; r++) {
    for (int c = 0; c <= 2; c++) EXPECT_EQ(V(fit.system.element[r][c]), S[r + c]) << r << c;
    // The right-hand side sits in column degree + 1, here 3.
    EXPECT_EQ(V(fit.system.element[r][3]), T[r]) << r;
  }
}

TEST_F(LeastSquares, AProductInsideASumIsNotRoundedByItself) {
  // T_1 = 1*1 + x*x with x = 1 + 2^-20, so x*x = 1 + 2^-19 + 2^-40. Kept
  // extended, the sum 2 + 2^-19 + 2^-40 stores as 2 + 2^-19. Had the product
  // been stored first (a tie, away from zero: + 2^-39), the sum would be a
  // tie again and store as 2 + 2^-19 + 2^-38.
  long double x = 1.0L + 0x1p-20L;
  Fit fit({{1, 1}, {x, x}});
  BuildNormalSystem(fit.lastIndex, 1, fit.xs, fit.ys, fit.system);
  EXPECT_EQ(fit.system.element[1][2], Stored(2.0L + 0x1p-19L));
}

TEST_F(LeastSquares, PowerCountsUpFromOne) {
  EXPECT_EQ(Power(Stored(0), 0), Stored(1));
  // An exponent below 1 leaves the starting 1 untouched, so this is 1 and not 1/8.
  EXPECT_EQ(Power(Stored(2), -3), Stored(1));
  EXPECT_EQ(Power(Stored(2), 10), Stored(1024));
  EXPECT_EQ(Power(Stored(-3), 3), Stored(-27));
}

TEST_F(LeastSquares, HornerEvaluation) {
  RealVector c{Stored(1), Stored(-2), Stored(3)};
  EXPECT_EQ(EvalPolynomial(2, c, Stored(0)), Stored(1));
  // (3*2 - 2)*2 + 1 = 9.
  EXPECT_EQ(EvalPolynomial(2, c, Stored(2)), Stored(9));
  EXPECT_EQ(EvalPolynomial(0, c, Stored(5)), Stored(1));
  EXPECT_EQ(EvalPolynomial(-1, c, Stored(5)), Real48{});  // a negative degree fits nothing
}

TEST_F(LeastSquares, UndeterminedFitsStopAtTheZeroPivot) {
  struct Case {
    const char* name;
    std::vector<std::pair<long double, long double>> points;
    int16_t degree;
    int status;
  } cases[] = {
      {"no points, degree 0: 0/0", {}, 0, 207},
      {"no points, degree 2: 0/0", {}, 2, 207},
      {"one point, degree 1: second pivot 0/0", {{2, 5}}, 1, 207},
      {"two points on one x, degree 1: 0/0", {{1, 1}, {1, 3}}, 1, 207},
      {"degree 9 is beyond the arrays", {{1, 1}}, 9, 201},
  };
  // One point (2, 5) at degree 1 gives 1 2 | 5 over 2 4 | 10, and elimination leaves 0 | 0.
  for (const auto& c : cases) {
    Fit fit(c.points);
    EXPECT_EQ(StatusOf([&] { fit.Run(c.degree); }), c.status) << c.name;
  }
}

// The system is set by hand because equations built from points are consistent in exact
// arithmetic: a zero pivot there comes with a zero right-hand side.
TEST_F(LeastSquares, ANonZeroOverAZeroPivotStopsWith200) {
  // 1 1 | 1 over 1 1 | 2: after the first step the second pivot is 0 and its
  // right-hand side 1.
  NormalSystem system{};
  RealVector coeffs{};
  const long double rows[2][3] = {{1, 1, 1}, {1, 1, 2}};
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) system.element[r][c] = Stored(rows[r][c]);
  EXPECT_EQ(StatusOf([&] { SolveSystem(1, system, coeffs); }), 200);
}
