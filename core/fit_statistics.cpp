// The fit's statistics, in the core's arithmetic with its faults masked.
//
// Steps:
// 1. Degrees of freedom: D = N - (m + 1); with D <= 0 nothing is worked out;
// 2. Variance: s^2 := S / D, and s its square root;
// 3. Inverse: the diagonal of (X^T X)^-1, the normal matrix eliminated as
//    the fit eliminates it, with the identity's columns beside it, then
//    each column's back substitution down to its diagonal element;
// 4. Standard errors: sqrt(s^2 * inverse[j][j]);
// 5. R^2: the mean of y, the sum of (y - mean)^2 in point order, then
//    1 - S / that sum; a sum of 0 (all y alike) leaves it undetermined.
#include "core/fit_statistics.h"

#include <optional>

#include "runtime/numbers/arithmetic.h"

using namespace mnk::numbers;

namespace mnk::core {

namespace {
using Masked = MaskedReal48;

Ext Wide(Real48 r) { return Real48ToExtended(r); }

Masked Stored(Ext v) { return MaskedExtendedToReal48(v); }

Masked Add(const Masked& a, const Masked& b) {
  if (!a || !b) return std::nullopt;
  return Stored(MaskedAdd(Wide(*a), Wide(*b)));
}

Masked Subtract(const Masked& a, const Masked& b) {
  if (!a || !b) return std::nullopt;
  return Stored(MaskedAdd(Wide(*a), Negated(Wide(*b))));
}

Masked Multiply(const Masked& a, const Masked& b) {
  if (!a || !b) return std::nullopt;
  return Stored(MaskedMultiply(Wide(*a), Wide(*b)));
}

Masked Divide(const Masked& a, const Masked& b) {
  if (!a || !b) return std::nullopt;
  return Stored(MaskedDivide(Wide(*a), Wide(*b)));
}

// a - b * c, the product kept extended inside, as the core's sums keep it.
Masked TakeProduct(const Masked& a, const Masked& b, const Masked& c) {
  if (!a || !b || !c) return std::nullopt;
  return Stored(MaskedAdd(Wide(*a), Negated(MaskedMultiply(Wide(*b), Wide(*c)))));
}

// a + b * b, likewise.
Masked AddSquare(const Masked& a, const Masked& b) {
  if (!a || !b) return std::nullopt;
  return Stored(MaskedAdd(Wide(*a), MaskedMultiply(Wide(*b), Wide(*b))));
}

bool IsZero(Real48 r) { return r.bytes[0] == 0; }
bool IsNegative(Real48 r) { return (r.bytes[5] & 0x80) != 0; }

Masked Whole(uint64_t n) { return Stored(ExtendedFromUint64(n)); }

Figure ValueOf(const Masked& m) {
  if (!m) return {FigureKind::Overflow, {}};
  return {FigureKind::Value, *m};
}

// The square root by Newton's steps from the power of two nearest below
// half the exponent: within a factor of two, eight steps leave it exact to
// the extended format's last bits, before the one rounding to Real48.
Figure SquareRoot(const Masked& a) {
  if (!a) return {FigureKind::Overflow, {}};
  if (IsZero(*a)) return {FigureKind::Value, Real48{}};
  if (IsNegative(*a)) return {};
  int exponent = a->bytes[0] - Real48Bias;
  uint64_t guessExponent = uint64_t((exponent >> 1) + Real48Bias);
  Ext x = Wide(Real48FromRaw(PackReal48(guessExponent, 0, false)));
  Ext half = MaskedDivide(ExtendedFromUint64(1), ExtendedFromUint64(2));
  Ext value = Wide(*a);
  for (int step = 0; step < 8; step++)
    x = MaskedMultiply(MaskedAdd(x, MaskedDivide(value, x)), half);
  return ValueOf(Stored(x));
}

// Step 3: inverse[j][j] for j = 0..m.
std::vector<Masked> InverseDiagonal(int m, const NormalSystem& normal) {
  const int n = m + 1, width = 2 * n;
  std::vector<Masked> a(size_t(n) * size_t(width));
  auto at = [&](int r, int c) -> Masked& { return a[size_t(r) * size_t(width) + size_t(c)]; };
  for (int r = 0; r < n; r++) {
    for (int c = 0; c < n; c++) at(r, c) = normal.element[r][c];
    for (int c = 0; c < n; c++) at(r, n + c) = Whole(r == c ? 1 : 0);
  }
  for (int k = 0; k < n; k++) {
    Masked pivot = at(k, k);
    for (int j = k + 1; j < width; j++) at(k, j) = Divide(at(k, j), pivot);
    for (int i = k + 1; i < n; i++) {
      Masked multiplier = at(i, k);
      for (int j = k + 1; j < width; j++) at(i, j) = TakeProduct(at(i, j), at(k, j), multiplier);
    }
  }
  std::vector<Masked> diagonal(static_cast<size_t>(n)), column(static_cast<size_t>(n));
  for (int c = 0; c < n; c++) {
    for (int i = m; i >= c; i--) {
      Masked value = at(i, n + c);
      for (int j = i + 1; j <= m; j++) value = TakeProduct(value, at(i, j), column[size_t(j)]);
      column[size_t(i)] = value;
    }
    diagonal[size_t(c)] = column[size_t(c)];
  }
  return diagonal;
}

// Step 5.
Figure RSquared(int points, const RealVector& ys, const Masked& sumOfSquares) {
  Masked sum = Real48{};
  for (int i = 0; i < points; i++) sum = Add(sum, ys[size_t(i)]);
  Masked mean = Divide(sum, Whole(uint64_t(points)));
  Masked spread = Real48{};
  for (int i = 0; i < points; i++) spread = AddSquare(spread, Subtract(ys[size_t(i)], mean));
  if (spread && IsZero(*spread)) return {};
  return ValueOf(Subtract(Whole(1), Divide(sumOfSquares, spread)));
}
}  // namespace

FitStatistics ComputeFitStatistics(int16_t lastIndex, int16_t degree, const NormalSystem& normal,
                                   const RealVector& ys, const MaskedReal48& sumOfSquares) {
  MaskedArithmetic masked;
  FitStatistics result;
  // 1. Degrees of freedom.
  int points = lastIndex >= 0 ? lastIndex + 1 : 0;
  int coefficients = degree >= 0 ? degree + 1 : 0;
  result.degreesOfFreedom = points - coefficients;
  result.standardErrors.resize(size_t(coefficients));
  if (result.degreesOfFreedom <= 0) return result;
  // 2. Variance.
  Masked variance = Divide(sumOfSquares, Whole(uint64_t(result.degreesOfFreedom)));
  result.deviation = SquareRoot(variance);
  // 3, 4. Inverse and standard errors.
  if (coefficients > 0) {
    std::vector<Masked> diagonal = InverseDiagonal(degree, normal);
    for (int j = 0; j < coefficients; j++)
      result.standardErrors[size_t(j)] = SquareRoot(Multiply(variance, diagonal[size_t(j)]));
  }
  // 5. R^2.
  result.rSquared = RSquared(points, ys, sumOfSquares);
  return result;
}

}  // namespace mnk::core
