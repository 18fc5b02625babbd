// A table's rows computed ahead, many at a time, their faults looked at once.
//
// The table's x runs x[0] = low, x[i+1] = x[i] + step, each stored to Real48,
// and each row shows x[i] and P(x[i]) by EvalPolynomial. Row by row through
// the checked operations, every value waits on the one before it and on the
// status word read after each operation; computed ahead, the x chain is one
// short loop and the polynomials of a block are independent of each other.
//
// Contract: TabulateRows gives exactly the values of the checked path (the
// same operations on the same operands in the same order, every assignment
// rounded to Real48 once), or false when any of them would stop the run
// (invalid operation, division by zero, overflow, a value too large to
// store). The caller then takes those rows through the checked path, which
// stops at the very operation, with its code and its location, after the
// very same output.
#pragma once
#include <cstdint>

#include "core/least_squares.h"

namespace mnk::core {

constexpr int TableBlockRows = 64;

struct TableBlock {
  numbers::Real48 x[TableBlockRows];
  numbers::Real48 p[TableBlockRows];
  numbers::Real48 next;  // the x of the row after the block's last
};

// `count` rows (1..TableBlockRows) from x on by step, into `block`.
bool TabulateRows(int16_t degree, const RealVector& coeffs, numbers::Real48 x, numbers::Real48 step,
                  int count, TableBlock& block);

}  // namespace mnk::core
