#include "core/least_squares.h"

#include "core/formulas.h"
#include "runtime/error_stop.h"

using namespace mnk::base;
using namespace mnk::numbers;
using namespace mnk::runtime;

namespace mnk::core {

namespace {
int pointCapacity = UsualPointCapacity;

// The arrays hold degree 8 as usual; a larger one is refused before
// anything is computed rather than written past the matrix.
void RefuseDegreeBeyondCapacity(int16_t degree) {
  if (degree > DegreeCapacity()) ErrorStop(201, CodeLocationHere());
}
}  // namespace

void SetPointCapacity(int points) { pointCapacity = points; }

int PointCapacity() { return pointCapacity; }

int DegreeCapacity() {
  return pointCapacity - 1 < MaxDegreeCapacity ? pointCapacity - 1 : MaxDegreeCapacity;
}

Real48 Power(Real48 x, int16_t k) {
  Real48 r = ExtendedToReal48(ExtendedFromUint64(1));
  for (int i = 1; i <= k; i++) r = ExtendedToReal48(Real48ToExtended(r) * Real48ToExtended(x));
  return r;
}

void BuildNormalSystem(int16_t lastIndex, int16_t degree, const RealVector& xs,
                       const RealVector& ys, NormalSystem& system) {
  RefuseDegreeBeyondCapacity(degree);
  const int16_t m = degree;
  // 1. The first row, the coefficient column m and the right-hand side, with
  //    both powers recomputed for every point; [0][m] is written twice and
  //    the later value stays.
  for (int j = 0; j <= m; j++) {
    // Named by where they go: [0][j] the sum of x^j, [j][m] of x^j * x^m,
    // [j][m+1] of x^j * y.
    Real48 firstRow{}, lastColumn{}, rightSide{};
    for (int i = 0; i <= lastIndex; i++) {
      Real48 power = Power(xs[i], j);
      firstRow = ExtendedToReal48(Real48ToExtended(firstRow) + Real48ToExtended(power));
      rightSide = ExtendedToReal48(Real48ToExtended(rightSide) +
                                   Real48ToExtended(power) * Real48ToExtended(ys[i]));
      lastColumn = ExtendedToReal48(Real48ToExtended(lastColumn) +
                                    Real48ToExtended(power) * Real48ToExtended(Power(xs[i], m)));
    }
    system.element[0][j] = firstRow;
    system.element[j][m] = lastColumn;
    system.element[j][m + 1] = rightSide;
  }
  // 2. The rest of the Hankel matrix, copied down and to the left.
  for (int k = 1; k <= m; k++)
    for (int j = 0; j <= m - 1; j++) system.element[k][j] = system.element[k - 1][j + 1];
}

void SolveSystem(int16_t degree, NormalSystem& system, RealVector& coeffs) {
  RefuseDegreeBeyondCapacity(degree);
  const int16_t m = degree;
  auto& a = system.element;
  // 1. Elimination without pivot search: each row is scaled by its own
  //    diagonal element, a zero one stops the run at the division.
  for (int k = 0; k <= m; k++) {
    Real48 pivot = a[k][k];
    for (int j = k + 1; j <= m + 1; j++)
      a[k][j] = ExtendedToReal48(Real48ToExtended(a[k][j]) / Real48ToExtended(pivot));
    // Each row below takes away row k times its own element in column k.
    for (int i = k + 1; i <= m; i++) {
      Real48 multiplier = a[i][k];
      for (int j = k + 1; j <= m + 1; j++)
        a[i][j] = ExtendedToReal48(Real48ToExtended(a[i][j]) -
                                   Real48ToExtended(a[k][j]) * Real48ToExtended(multiplier));
    }
  }
  // 2. Back substitution; the rows are already scaled, so nothing divides.
  for (int i = m; i >= 0; i--) {
    Real48 coefficient = a[i][m + 1];
    for (int j = i + 1; j <= m; j++)
      coefficient = ExtendedToReal48(Real48ToExtended(coefficient) -
                                     Real48ToExtended(a[i][j]) * Real48ToExtended(coeffs[j]));
    coeffs[i] = coefficient;
  }
}

Real48 EvalPolynomial(int16_t degree, const RealVector& coeffs, Real48 x) {
  CheckedOperations checked;
  const Real48 xs[1] = {x};
  Real48 p[1];
  Horner(degree, coeffs, xs, p, checked);
  return p[0];
}

}  // namespace mnk::core
