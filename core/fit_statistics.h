// The fit's statistics for the table file: each coefficient's standard
// error, the residual standard deviation and R^2, from the normal matrix
// the fit solved.
#pragma once
#include <cstdint>
#include <vector>

#include "core/least_squares.h"
#include "core/residuals.h"

namespace mnk::core {

// A figure: a stored value, beyond the stored range, or not determined by
// the points (no degree of freedom left, all y alike for R^2, a variance
// that the rounding made negative).
enum class FigureKind { Value, Overflow, Undetermined };
struct Figure {
  FigureKind kind = FigureKind::Undetermined;
  numbers::Real48 value{};
};

struct FitStatistics {
  int degreesOfFreedom;                // D = N - (m + 1): points less coefficients
  std::vector<Figure> standardErrors;  // constant term first, one per coefficient
  Figure deviation;                    // s = sqrt(S / D)
  Figure rSquared;                     // 1 - S / sum of (y - mean y)^2
};

// For the points 0..lastIndex, the degree (no coefficient for a negative
// one) and the sum of squared residuals S, with `normal` the matrix as
// BuildNormalSystem made it (its rows 0..degree, columns 0..degree). The
// covariance is s^2 (X^T X)^-1, the inverse by the same elimination
// without pivoting as the fit's, on the identity's columns; the square
// roots by Newton's steps in the extended operations, the same bits on
// every build. Every assignment rounds to Real48 once, in point order as
// the residuals; the faults are masked as theirs are: nothing here stops or
// changes the run. With D <= 0 every figure is undetermined.
FitStatistics ComputeFitStatistics(int16_t lastIndex, int16_t degree, const NormalSystem& normal,
                                   const RealVector& ys, const MaskedReal48& sumOfSquares);

}  // namespace mnk::core
