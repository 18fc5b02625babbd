// The two formulas of a table row, P(x) by Horner's scheme and the next x,
// each written once for the three ways the extended arithmetic runs:
// - CheckedOperations: a fault stops the run at the very operation or store,
//   with its code and location (EvalPolynomial, the table's checked rows);
// - DeferredOperations: the faults of many operations and stores are looked
//   at once (the table's rows computed a block ahead);
// - MaskedOperations: a fault stops nothing, it only makes the figure
//   unknown (the residuals of the table file).
// Each operation of each kind is always inlined: every use keeps its own
// instruction, and so its own location, as if it were written out there.
#pragma once
#include <cstdint>
#include <optional>

#include "core/least_squares.h"
#include "runtime/numbers/arithmetic.h"
#include "runtime/numbers/real48.h"

namespace mnk::core {

struct CheckedOperations {
  [[gnu::always_inline]] numbers::Ext Add(numbers::Ext a, numbers::Ext b) { return a + b; }
  [[gnu::always_inline]] numbers::Ext Multiply(numbers::Ext a, numbers::Ext b) { return a * b; }
  [[gnu::always_inline]] numbers::Real48 Store(numbers::Ext value) {
    return numbers::ExtendedToReal48(value);
  }
};

struct DeferredOperations {
  numbers::DeferredFaults faults;
  bool inRange = true;  // cleared by a store too large for Real48

  [[gnu::always_inline]] numbers::Ext Add(numbers::Ext a, numbers::Ext b) {
    return numbers::DeferredAdd(a, b, faults);
  }
  [[gnu::always_inline]] numbers::Ext Multiply(numbers::Ext a, numbers::Ext b) {
    return numbers::DeferredMultiply(a, b, faults);
  }
  // A value just worked out, stored; one too large gives bytes of no use.
  [[gnu::always_inline]] numbers::Real48 Store(numbers::Ext value) {
    uint64_t raw;
    inRange &= numbers::RoundToReal48Bits(numbers::BitsOfResult(value), raw);
    return numbers::Real48FromRaw(raw);
  }
  // Whether every operation and store since the start would have gone
  // through the checked ones; the flags are cleared either way.
  [[gnu::always_inline]] bool Clean() { return !numbers::TakeFaults(faults) && inRange; }
};

// Inside a numbers::MaskedArithmetic.
struct MaskedOperations {
  bool inRange = true;  // cleared by a store too large for Real48

  [[gnu::always_inline]] numbers::Ext Add(numbers::Ext a, numbers::Ext b) {
    return numbers::MaskedAdd(a, b);
  }
  [[gnu::always_inline]] numbers::Ext Multiply(numbers::Ext a, numbers::Ext b) {
    return numbers::MaskedMultiply(a, b);
  }
  // One too large gives 0; what is worked out from it is of no use.
  [[gnu::always_inline]] numbers::Real48 Store(numbers::Ext value) {
    std::optional<numbers::Real48> stored = numbers::MaskedExtendedToReal48(value);
    inRange &= stored.has_value();
    return stored.value_or(numbers::Real48{});
  }
};

// A lane's x for Horner's scheme: widened once ahead (Ext), or at every
// step (Real48), which keeps a checked evaluation from holding a ten-byte
// value across the stores' calls.
[[gnu::always_inline]] inline numbers::Ext Widened(numbers::Ext x) { return x; }
[[gnu::always_inline]] inline numbers::Ext Widened(numbers::Real48 x) {
  return numbers::Real48ToExtended(x);
}

// P of `Lanes` values of x by Horner's scheme: s := C[m], then
// s := C[i] + x * s from i = m - 1 down to 0, rounded to Real48 at every
// step. Each step waits on the one before it, so the lanes' steps are
// interleaved. A negative degree fits nothing: P is 0.
template <int Lanes, typename X, typename Operations>
[[gnu::always_inline]] inline void Horner(int16_t degree, const RealVector& coeffs,
                                          const X (&x)[Lanes], numbers::Real48 (&p)[Lanes],
                                          Operations& operations) {
  for (int r = 0; r < Lanes; r++) p[r] = degree < 0 ? numbers::Real48{} : coeffs[degree];
  for (int i = degree - 1; i >= 0; i--) {
    numbers::Ext c = numbers::Real48ToExtended(coeffs[i]);
    for (int r = 0; r < Lanes; r++)
      p[r] = operations.Store(
          operations.Add(c, operations.Multiply(Widened(x[r]), numbers::Real48ToExtended(p[r]))));
  }
}

// The x of a table's next row: x + step, rounded to Real48.
template <typename Operations>
[[gnu::always_inline]] inline numbers::Real48 NextX(numbers::Ext x, numbers::Ext step,
                                                    Operations& operations) {
  return operations.Store(operations.Add(x, step));
}

}  // namespace mnk::core
