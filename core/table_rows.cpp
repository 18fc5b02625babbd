// Steps of TabulateRows:
// 1. Chain: x[0..count-1] and the next x, each sum stored at once;
// 2. Horner: P of each x, as EvalPolynomial evaluates it;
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
}  // namespace

bool TabulateRows(int16_t degree, const RealVector& coeffs, Real48 x, Real48 step, int count,
                  TableBlock& block) {
  DeferredFaults faults;
  bool inRange = true;
  Ext stepValue = Real48ToExtended(step);
  for (int i = 0; i < count; i++) {
    // 1. Chain: the next x waits on this one alone, so the polynomial below
    //    is worked out while it is on its way.
    block.x[i] = x;
    Ext xi = Real48ToExtended(x);
    x = StoreDeferred(DeferredAdd(xi, stepValue, faults), inRange);
    // 2. Horner; a negative degree fits nothing, the polynomial is 0.
    Real48 s{};
    if (degree >= 0) {
      s = coeffs[degree];
      for (int k = degree - 1; k >= 0; k--)
        s = StoreDeferred(DeferredAdd(Real48ToExtended(coeffs[k]),
                                      DeferredMultiply(xi, Real48ToExtended(s), faults), faults),
                          inRange);
    }
    block.p[i] = s;
  }
  block.next = x;
  // 3. Faults.
  return !TakeFaults(faults) && inRange;
}

}  // namespace mnk::core
