// Residuals of a fit: known residuals of given polynomials, the table's own
// evaluation on an ill-conditioned fit, and overflow that never stops.
#include <gtest/gtest.h>

#include <vector>

#include "core/residuals.h"
#include "extended_values.h"
#include "stop_capture.h"

using namespace mnk::core;

namespace {

struct Point {
  long double x, y;
};

struct Case {
  const char* name;
  int16_t degree;
  std::vector<long double> coeffs;
  std::vector<Point> points;
  std::vector<std::optional<long double>> residuals;  // nothing: overflow
  std::optional<long double> sum;
};

constexpr std::nullopt_t Overflow = std::nullopt;

const Case Cases[] = {
    {"exact line", 1, {1, 2}, {{0, 1}, {1, 3}, {2, 5}}, {0, 0, 0}, 0},
    {"line off at one point", 1, {1, 2}, {{0, 1}, {1, 3}, {2, 6}}, {0, 0, -1}, 1},
    {"mean", 0, {2}, {{0, 1}, {5, 2}, {7, 3}}, {1, 0, -1}, 2},
    {"parabola", 2, {1, 0, 1}, {{0, 1}, {1, 2}, {2, 5}, {3, 11}}, {0, 0, 0, -1}, 1},
    {"fractions", 1, {0.5L, 0.25L}, {{2, 0.75L}, {-2, 0.5L}}, {0.25L, -0.5L}, 0.3125L},
    {"negative degree: p is 0", -1, {}, {{1, 2}, {3, -4}}, {-2, 4}, 20},
    {"no points", 1, {1, 2}, {}, {}, 0},
    // p(10) = 10^39 is beyond the stored range; the next point still counts.
    {"polynomial beyond the range", 1, {0, 1e38L}, {{10, 0}, {1, 0}}, {Overflow, 1e38L}, Overflow},
    {"difference beyond the range", 0, {1.5e38L}, {{0, -1.5e38L}}, {Overflow}, Overflow},
    {"square beyond the range", 0, {1e20L}, {{0, 0}}, {1e20L}, Overflow},
};

std::optional<long double> Value(const MaskedReal48& r) {
  if (!r) return std::nullopt;
  return LongDoubleOf(Real48ToExtended(*r));
}

class Residual : public StopCaptureTest {};
}  // namespace

TEST_F(Residual, KnownFits) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    RealVector xs{}, ys{}, coeffs{};
    for (size_t i = 0; i < c.coeffs.size(); i++) coeffs[i] = Stored(c.coeffs[i]);
    for (size_t i = 0; i < c.points.size(); i++) {
      xs[i] = Stored(c.points[i].x);
      ys[i] = Stored(c.points[i].y);
    }
    int16_t lastIndex = static_cast<int16_t>(c.points.size()) - 1;
    Residuals r = ComputeResiduals(lastIndex, c.degree, coeffs, xs, ys);
    for (size_t i = 0; i < c.points.size(); i++) {
      std::optional<long double> expected;
      if (c.residuals[i]) expected = Value(Stored(*c.residuals[i]));
      EXPECT_EQ(Value(r.point[i]), expected) << "point " << i;
    }
    std::optional<long double> sum;
    if (c.sum) sum = Value(Stored(*c.sum));
    EXPECT_EQ(Value(r.sumOfSquares), sum);
  }
  // Nothing was left for the checked arithmetic to stop on.
  EXPECT_EQ(Stored(3), ExtendedToReal48(Real48ToExtended(Stored(1)) + Real48ToExtended(Stored(2))));
}

// Seven points far from 0, degree 3: the coefficients are large and nearly
// cancel, so the evaluation's every rounding shows; R is exactly the
// table's p(X) less Y.
TEST_F(Residual, EvaluatesAsTheTableDoes) {
  RealVector xs{}, ys{}, coeffs{};
  const long double y[] = {1.1L, 2.3L, 2.9L, 4.4L, 5.2L, 6.1L, 7.7L};
  for (int i = 0; i < 7; i++) {
    xs[i] = Stored(997 + i);
    ys[i] = Stored(y[i]);
  }
  NormalSystem system{};
  BuildNormalSystem(6, 3, xs, ys, system);
  SolveSystem(3, system, coeffs);
  Residuals r = ComputeResiduals(6, 3, coeffs, xs, ys);
  Real48 sum{};
  for (int i = 0; i < 7; i++) {
    Real48 expected = ExtendedToReal48(Real48ToExtended(EvalPolynomial(3, coeffs, xs[i])) -
                                       Real48ToExtended(ys[i]));
    ASSERT_TRUE(r.point[i]);
    EXPECT_EQ(*r.point[i], expected) << "point " << i;
    sum = ExtendedToReal48(Real48ToExtended(sum) +
                           Real48ToExtended(expected) * Real48ToExtended(expected));
  }
  EXPECT_EQ(r.sumOfSquares, std::optional<Real48>(sum));
}
