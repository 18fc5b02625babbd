// Help for the user of a run with options: what an error stop of the fit
// means, and warnings where a result is plainly not what was meant. Each is
// one line's text for standard error; none touches the run.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/least_squares.h"

namespace mnk::dialogue {

// Where the run was when it stopped.
enum class FitStage { Before, Reading, Building, Solving, Fitted, Table, After };

struct FitFacts {
  int16_t lastIndex, degree;
  const core::RealVector& xs;
  const core::RealVector& ys;
  int capacity, degreeCapacity;  // the arrays' points and degree
  long rowsDone;                 // the table's rows written
  double step;                   // the table's step, once asked
};

// A stored value as a double (every one is exactly one).
double Real48ToDouble(numbers::Real48 r);

// A stop with `code` at `stage` in words: 201 (which limit), 200 and 207
// (a zero pivot: the points do not determine the polynomial), 205 (a value
// beyond the stored range: at which point, or which row of the table).
std::optional<std::string> FitStopNote(int code, FitStage stage, const FitFacts& fit);

// The cancellation above which a fit is told badly conditioned: a pivot's
// diagonal element before elimination over its magnitude after it. Stored
// numbers hold about 12 digits; a pivot that lost 7 of them leaves the
// coefficients few.
constexpr double BadCondition = 1e7;

// After a fit: a degree at or above the number of points, or a fit whose
// elimination cancels most of a pivot's digits (estimated in double on the
// side, from the same elimination without pivot search).
std::vector<std::string> FitWarnings(const FitFacts& fit);

// A table whose row count, (high - low)/step + 1 kept in 16 bits, is not
// what was asked (it wrapped, or is below 1): what was asked and how many
// rows were printed.
std::optional<std::string> RowCountWarning(numbers::Real48 low, numbers::Real48 high,
                                           numbers::Real48 step, int16_t rows);

}  // namespace mnk::dialogue
