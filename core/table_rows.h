// A table's rows: the checked path, a row at a time, and the fast path, a
// block of rows computed ahead with their faults looked at once.
//
// The table's x runs x[0] = low, x[i+1] = x[i] + step, each stored to Real48,
// and each row shows x[i] and P(x[i]) by EvalPolynomial; the x after the last
// row is worked out too, and may stop the run. Row by row through the checked
// operations, every value waits on the one before it and on the status word
// read after each operation; computed ahead, the x chain is one short loop
// and the polynomials of a block are independent of each other.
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

// Where a table's rows go.
struct TableOutput {
  // A row of the checked path, in the order of the row's statement: its x
  // before P(x) is worked out (a P too large to store stops right after
  // it), P(x), then the row's end, before the next x is worked out.
  void (*x)(numbers::Real48 x);
  void (*p)(numbers::Real48 p);
  void (*rowEnd)();
  // Rows computed ahead: block.x and block.p [0, count).
  void (*block)(const TableBlock& block, int count);
};

// The checked path: `count` rows from x on by step, every operation and
// store checked, so a fault stops the run at that very one, with its code
// and its location: one location for each of them (P's in EvalPolynomial,
// the x step's here) whichever row it comes at. x is left at the x of the
// row after the last.
void TabulateChecked(int16_t degree, const RealVector& coeffs, numbers::Real48& x,
                     numbers::Real48 step, int count, const TableOutput& output);

// The fast path: `count` rows, 1 to TableBlockRows (asserted), from x on by
// step, into `block`.
//
// Contract: true, and block.x[0, count), block.p[0, count) and block.next
// hold exactly what TabulateChecked would give for those rows (the same
// operations on the same operands in the same order, every assignment
// rounded to Real48 once); or false when any of them would stop the run.
// - What refuses a block: a value too large to store in Real48 (205), an x
//   of the chain (the next x included) or a step of Horner's scheme. The
//   additions and multiplications take widened Real48 values, which lie far
//   inside the extended range, so they raise no invalid operation, division
//   by zero or overflow; their flags are looked at all the same.
// - The padded lane: from degree 2 the rows are worked out in pairs, and an
//   odd count's last pair has its one row in both lanes. The second lane
//   repeats the first's operations on the same operands: it can raise no
//   fault the row does not raise, writes the row's own P again, and takes
//   no step of the x chain.
// - A refused block changes nothing but `block`, whose contents are then of
//   no use: x is the caller's, as it was, and the flags are cleared, so the
//   checked path taken again from that x finds them clear and stops at the
//   very operation that faulted.
bool TabulateBlock(int16_t degree, const RealVector& coeffs, numbers::Real48 x,
                   numbers::Real48 step, int count, TableBlock& block);

// The table: `rowCount` rows (none below 1) from x on by step, a block of
// TableBlockRows at a time by TabulateBlock, and a block it refuses by
// TabulateChecked, which stops within it or just after its last row. The
// rows handed over, a stop and its location are thus those of
// TabulateChecked over the whole table. x is left at the x of the row
// after the last.
void Tabulate(int16_t degree, const RealVector& coeffs, numbers::Real48& x, numbers::Real48 step,
              int rowCount, const TableOutput& output);

}  // namespace mnk::core
