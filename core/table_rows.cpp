// Steps of TabulateRows:
// 1. Chain: x[0..count-1] and the next x, each sum stored at once;
// 2. Horner: P of each x, as EvalPolynomial evaluates it, two rows at once
//    from degree 2, else one;
// 3. Faults: the flags of all those operations, and every store's range,
//    looked at once.
#include "core/table_rows.h"

using namespace mnk::numbers;

namespace mnk::core {

namespace {
// A value stored to Real48; one too large for the type clears inRange.
Real48 StoreDeferred(Ext value, bool& inRange) {
  uint64_t raw;
  inRange &= RoundToReal48Bits(BitsOfResult(value), raw);
  return Real48FromRaw(raw);
}

struct Deferred {
  DeferredFaults faults;
  bool inRange = true;
};

// The rows in groups of `Rows`. Each Horner step waits on the one before
// it, so a group's rows have their steps interleaved, and the chain's next
// x is on its way meanwhile; a lone last row is worked out twice.
template <int Rows>
Real48 TabulateGroups(int16_t degree, const RealVector& coeffs, Real48 x, Ext step, int count,
                      TableBlock& block, Deferred& d) {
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
      x = StoreDeferred(DeferredAdd(xs[r], step, d.faults), d.inRange);
    }
    // 2. Horner; a negative degree fits nothing, the polynomial is 0.
    Real48 s[Rows]{};
    if (degree >= 0) {
      for (int r = 0; r < Rows; r++) s[r] = coeffs[degree];
      for (int k = degree - 1; k >= 0; k--) {
        Ext c = Real48ToExtended(coeffs[k]);
        for (int r = 0; r < Rows; r++)
          s[r] = StoreDeferred(
              DeferredAdd(c, DeferredMultiply(xs[r], Real48ToExtended(s[r]), d.faults), d.faults),
              d.inRange);
      }
    }
    for (int r = 0; r < Rows; r++) block.p[row[r]] = s[r];
  }
  return x;
}
}  // namespace

bool TabulateRows(int16_t degree, const RealVector& coeffs, Real48 x, Real48 step, int count,
                  TableBlock& block) {
  Deferred d;
  Ext stepValue = Real48ToExtended(step);
  // A line has one step a row, too few to be worth a group: the chain is
  // then what each row waits on.
  block.next = degree >= 2 ? TabulateGroups<2>(degree, coeffs, x, stepValue, count, block, d)
                           : TabulateGroups<1>(degree, coeffs, x, stepValue, count, block, d);
  // 3. Faults.
  return !TakeFaults(d.faults) && d.inRange;
}

}  // namespace mnk::core
