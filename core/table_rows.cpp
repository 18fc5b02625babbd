// Steps of TabulateBlock:
// 1. Chain: x[0..count-1] and the next x, each sum stored at once;
// 2. Horner: P of each x, two rows at once from degree 2, else one;
// 3. Faults: the flags of all those operations, and every store's range,
//    looked at once.
#include "core/table_rows.h"

#include <algorithm>
#include <cassert>

#include "core/formulas.h"

using namespace mnk::numbers;

namespace mnk::core {

namespace {
// The rows in groups of `Rows`. Each Horner step waits on the one before
// it, so a group's rows have their steps interleaved, and the chain's next
// x is on its way meanwhile; a lone last row takes both lanes.
template <int Rows>
Real48 TabulateGroups(int16_t degree, const RealVector& coeffs, Real48 x, Ext step, int count,
                      TableBlock& block, DeferredOperations& deferred) {
  for (int i = 0; i < count; i += Rows) {
    int row[Rows];
    Ext xs[Rows];
    // 1. Chain.
    for (int r = 0; r < Rows; r++) {
      row[r] = i + r < count ? i + r : i;
      if (r > 0 && row[r] == i) {
        xs[r] = xs[0];
        continue;
      }
      block.x[row[r]] = x;
      xs[r] = Real48ToExtended(x);
      x = NextX(xs[r], step, deferred);
    }
    // 2. Horner.
    Real48 p[Rows];
    Horner(degree, coeffs, xs, p, deferred);
    for (int r = 0; r < Rows; r++) block.p[row[r]] = p[r];
  }
  return x;
}
}  // namespace

void TabulateChecked(int16_t degree, const RealVector& coeffs, Real48& x, Real48 step, int count,
                     const TableOutput& output) {
  CheckedOperations checked;
  for (int i = 0; i < count; i++) {
    output.x(x);
    output.p(EvalPolynomial(degree, coeffs, x));
    output.rowEnd();
    x = NextX(Real48ToExtended(x), Real48ToExtended(step), checked);
  }
}

bool TabulateBlock(int16_t degree, const RealVector& coeffs, Real48 x, Real48 step, int count,
                   TableBlock& block) {
  assert(count >= 1 && count <= TableBlockRows);
  DeferredOperations deferred;
  Ext stepValue = Real48ToExtended(step);
  // A line has one step a row, too few to be worth a group: the chain is
  // then what each row waits on.
  block.next = degree >= 2
                   ? TabulateGroups<2>(degree, coeffs, x, stepValue, count, block, deferred)
                   : TabulateGroups<1>(degree, coeffs, x, stepValue, count, block, deferred);
  // 3. Faults.
  return deferred.Clean();
}

void Tabulate(int16_t degree, const RealVector& coeffs, Real48& x, Real48 step, int rowCount,
              const TableOutput& output) {
  static TableBlock block;
  for (int row = 0; row < rowCount; row += TableBlockRows) {
    int count = std::min(rowCount - row, TableBlockRows);
    if (!TabulateBlock(degree, coeffs, x, step, count, block)) {
      TabulateChecked(degree, coeffs, x, step, count, output);
      continue;
    }
    output.block(block, count);
    x = block.next;
  }
}

}  // namespace mnk::core
