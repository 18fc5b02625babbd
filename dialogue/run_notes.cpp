/*
 * Turns the numbers a run leaves behind into one-line texts: why a fit stopped, whether its result
 * can be relied on, and whether the table got the rows asked for. The functions keep no state and
 * only read what they are given; an empty optional or vector means there is nothing to say. Stored
 * values pass through Real48ToDouble first, so the checks run in double, whose far wider range
 * lets them look at figures the stored format cannot hold.
 */
#include "dialogue/run_notes.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/numbers/number_formats.h"

using namespace mnk::numbers;
using namespace mnk::core;

namespace mnk::dialogue {

namespace {
// The largest stored value, as the manual page gives it.
constexpr double StoredMax = 1.7e38;

std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The normal matrix's pivots, in plain double on the side: the same
// elimination without pivot search, nothing stored back. For each pivot,
// its diagonal element before elimination over its magnitude after: how
// much the elimination cancelled there. 1 for a system that loses nothing.
double WorstCancellation(int16_t lastIndex, int16_t degree, const RealVector& xs) {
  // Degree 2 gives n = 3, a 3 by 3 matrix kept row by row in one vector.
  int n = degree + 1;
  std::vector<double> a(size_t(n) * n, 0.0);
  for (int i = 0; i <= lastIndex; i++) {
    double x = Real48ToDouble(xs[i]), power = 1;
    // Entry (r, c) is the sum of x^(r+c), so each point needs the powers 0 to 2*degree.
    std::vector<double> powers(size_t(2 * degree + 1));
    for (double& p : powers) {
      p = power;
      power *= x;
    }
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) a[size_t(r) * n + c] += powers[size_t(r + c)];
  }
  // Starting at 1 makes that the least result, whatever the ratios are.
  double worst = 1;
  for (int k = 0; k < n; k++) {
    double before = 0;
    // Summed afresh from the points, since earlier passes have already changed a[k][k]. For x =
    // 10000 and 10001 at degree 1, the second diagonal element is 200020001 and its pivot 0.5, a
    // ratio of about 4e8, which is above BadCondition.
    for (int i = 0; i <= lastIndex; i++) before += std::pow(Real48ToDouble(xs[i]), 2 * k);
    double pivot = std::fabs(a[size_t(k) * n + k]);
    // Infinity exceeds any limit, and leaving here keeps the zero out of the divisions below.
    if (pivot == 0) return INFINITY;
    worst = std::fmax(worst, before / pivot);
    // Only the matrix is reduced; the right-hand side has no influence on the pivots.
    for (int i = k + 1; i < n; i++) {
      double factor = a[size_t(i) * n + k] / a[size_t(k) * n + k];
      for (int j = k; j < n; j++) a[size_t(i) * n + j] -= factor * a[size_t(k) * n + j];
    }
  }
  return worst;
}
}  // namespace

// An exponent field of 0 means zero, whatever the other bits hold. Otherwise the significand is
// taken as an integer and scaled by a power of two, and bit 47 gives the sign.
double Real48ToDouble(Real48 r) {
  uint64_t raw = Real48Raw(r);
  if (Real48Exponent(raw) == 0) return 0;
  double magnitude = std::ldexp(double(Real48Significand(raw)),
                                int(Real48Exponent(raw)) - Real48Bias - Real48FractionBits);
  return raw >> 47 & 1 ? -magnitude : magnitude;
}

// The same code means different things at different stages, so both are tested, and the first
// match wins. A pair with no explanation here gives nullopt.
std::optional<std::string> FitStopNote(int code, FitStage stage, const FitFacts& fit) {
  std::string m = std::to_string(fit.degree);
  if (code == 201 && stage == FitStage::Reading)
    return "more points asked for than the arrays hold (" + std::to_string(fit.capacity) +
           "); --max-points N gives room for N";
  if (code == 201)
    return "degree " + m + " is above " + std::to_string(fit.degreeCapacity) +
           ", the most the arrays hold; --max-points N gives room for degree N-1";
  // With lastIndex 2 and degree 3 the note says "3 points for the 4 coefficients". When there are
  // enough points, repeated x values are only the likely cause, hence the question mark.
  if ((code == 200 || code == 207) && stage == FitStage::Solving)
    return "the points do not determine a polynomial of degree " + m +
           ": the elimination met a zero pivot (" +
           (fit.lastIndex + 1 <= fit.degree
                ? std::to_string(fit.lastIndex + 1) + " points for the " +
                      std::to_string(fit.degree + 1) + " coefficients)"
                : "fewer distinct x than " + std::to_string(fit.degree + 1) + "?)");
  // Must come before the row count test below, which would also match code 207 with a zero step.
  if ((code == 200 || code == 207) && stage == FitStage::Fitted && fit.step == 0)
    return "the table's step is 0: its row count (high - low)/step divides by zero";
  if (code == 207 && stage == FitStage::Fitted)
    return "the table's row count (high - low)/step + 1 is beyond 32-bit integers";
  if (code == 205 && stage == FitStage::Building) {
    // Looks for the first point whose own largest terms, x^(2*degree) or x^degree*y, pass the
    // limit. At degree 5, x = 10000 gives x^10 = 1e40 and is reported; at degree 4 it gives 1e32
    // and is not.
    for (int i = 0; i <= fit.lastIndex; i++) {
      double x = std::fabs(Real48ToDouble(fit.xs[i])), y = std::fabs(Real48ToDouble(fit.ys[i]));
      double xm = std::pow(x, fit.degree);
      if (xm * xm > StoredMax || xm * y > StoredMax)
        return "a value beyond the stored range (about 1.7e38) while building the sums, at point " +
               std::to_string(i + 1) + " (x^" + std::to_string(2 * fit.degree) + " or x^" + m +
               "*y); scale x or y, or take a lower degree";
    }
    // No single term was too large, so the note blames the running sum and names no point.
    return "a sum beyond the stored range (about 1.7e38) while building the sums; scale x or y, "
           "or take a lower degree";
  }
  if (code == 205 && stage == FitStage::Solving)
    return "a value beyond the stored range (about 1.7e38) in the elimination; centre or scale x";
  // rowsDone counts the rows already written, so the failing one is the next.
  if (code == 205 && stage == FitStage::Table)
    return "a value beyond the stored range (about 1.7e38) at row " +
           std::to_string(fit.rowsDone + 1) + " of the table (its x or P(x))";
  return std::nullopt;
}

// Gives at most one warning: with too few points the conditioning is not examined at all. A fit of
// degree 0 gets neither.
std::vector<std::string> FitWarnings(const FitFacts& fit) {
  std::vector<std::string> warnings;
  int points = fit.lastIndex + 1;
  if (fit.degree >= 1 && fit.degree >= points)
    warnings.push_back("degree " + std::to_string(fit.degree) + " from " + std::to_string(points) +
                       (points == 1 ? " point" : " points") +
                       ": the points do not determine the polynomial (it takes " +
                       std::to_string(fit.degree + 1) + ")");
  else if (fit.degree >= 1 && WorstCancellation(fit.lastIndex, fit.degree, fit.xs) > BadCondition)
    warnings.push_back(
        "the fit is badly conditioned: the elimination cancels most digits of a pivot, so the "
        "coefficients may be wrong from the first digit; centre or scale x (subtract its mean)");
  return warnings;
}

// Compares the count worked out in double with the 16-bit count the run used. From 0 to 7000 by
// 0.1 asks for 70001 rows; wrapped by 65536 that leaves 4465, and both figures are told.
std::optional<std::string> RowCountWarning(Real48 low, Real48 high, Real48 step, int16_t rows) {
  double asked = (Real48ToDouble(high) - Real48ToDouble(low)) / Real48ToDouble(step) + 1;
  // The quotient need not be whole: 0 to 1 by 0.3 gives 4.33, which agrees with 4 rows.
  double rounded = std::nearbyint(asked);
  if (rows >= 1 && rounded == rows) return std::nullopt;
  std::string said = "the table asked for (high - low)/step + 1 = " + Shown(asked) + " rows";
  // Here the request itself was for no rows, as with low 5, high 1, step 1 (-3), so the 16-bit
  // count is not blamed.
  if (rows < 1 && rounded < 1) return said + ": none printed";
  return said + "; the count is kept in 16 bits, so " +
         (rows < 1 ? "none were" : std::to_string(rows) + " were") + " printed";
}

}  // namespace mnk::dialogue
