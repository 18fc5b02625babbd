// The residuals of a fit, in the core's arithmetic with its faults masked.
//
// Contract: each figure is what the core's own assignments would give, bit
// for bit, as long as every value stays inside the stored range; where the
// core would stop with 205, the figure is nothing instead. The extended
// operations on widened Real48 values cannot overflow, divide by zero or be
// invalid, so only the rounding to Real48 can fail; they run masked all the
// same, and leave no flag behind for the checked operations.
//
// Steps:
// 1. Polynomial: p(X) by the Horner's scheme EvalPolynomial takes, on the
//    masked operations; 0 for a negative degree, as the table has it;
// 2. Residual: R := p(X) - Y, rounded once;
// 3. Sum: S := S + R * R, rounded once a point, from 0, in point order.
#include "core/residuals.h"

#include "core/formulas.h"

using namespace mnk::numbers;

namespace mnk::core {

namespace {
// Step 1.
MaskedReal48 MaskedPolynomial(int16_t degree, const RealVector& coeffs, Real48 x) {
  MaskedOperations masked;
  const Real48 xs[1] = {x};
  Real48 p[1];
  Horner(degree, coeffs, xs, p, masked);
  if (!masked.inRange) return std::nullopt;
  return p[0];
}
}  // namespace

MaskedReal48 MaskedEvalPolynomial(int16_t degree, const RealVector& coeffs, Real48 x) {
  MaskedArithmetic masked;
  return MaskedPolynomial(degree, coeffs, x);
}

Residuals ComputeResiduals(int16_t lastIndex, int16_t degree, const RealVector& coeffs,
                           const RealVector& xs, const RealVector& ys) {
  MaskedArithmetic masked;
  Residuals result;
  MaskedReal48 sum = Real48{};
  int last = lastIndex < PointCapacity() ? lastIndex : PointCapacity() - 1;
  result.point.resize(last < 0 ? 0 : size_t(last) + 1);
  for (int i = 0; i <= last; i++) {
    // 1. Polynomial.
    MaskedReal48 p = MaskedPolynomial(degree, coeffs, xs[i]);
    // 2. Residual.
    MaskedReal48 r;
    if (p)
      r = MaskedExtendedToReal48(MaskedAdd(Real48ToExtended(*p), Negated(Real48ToExtended(ys[i]))));
    result.point[i] = r;
    // 3. Sum.
    if (sum && r)
      sum = MaskedExtendedToReal48(MaskedAdd(
          Real48ToExtended(*sum), MaskedMultiply(Real48ToExtended(*r), Real48ToExtended(*r))));
    else
      sum = std::nullopt;
  }
  result.sumOfSquares = sum;
  return result;
}

}  // namespace mnk::core
