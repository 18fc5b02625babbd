// How well the fitted polynomial meets the points read: each point's
// residual and their sum of squares, for the table file's header.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/least_squares.h"

namespace mnk::core {

// A figure, or nothing when it fell outside the stored range (overflow).
using MaskedReal48 = std::optional<numbers::Real48>;

struct Residuals {
  std::vector<MaskedReal48> point;  // R for the points 0..lastIndex
  MaskedReal48 sumOfSquares;
};

// R = p(X) - Y for the points 0..lastIndex (at most the arrays' PointCapacity()), with p
// evaluated as EvalPolynomial evaluates it, and S = the sum of R * R; every
// assignment rounds to Real48 once, as the core's do. The faults are
// masked: nothing here stops or changes the run, and a value too large for
// Real48 makes that figure, and every one computed from it, nothing.
// p(x) as EvalPolynomial evaluates it, with the faults masked: nothing
// when it falls outside the stored range.
MaskedReal48 MaskedEvalPolynomial(int16_t degree, const RealVector& coeffs, numbers::Real48 x);

Residuals ComputeResiduals(int16_t lastIndex, int16_t degree, const RealVector& coeffs,
                           const RealVector& xs, const RealVector& ys);

}  // namespace mnk::core
