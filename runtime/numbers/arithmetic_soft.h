// Extended arithmetic in integer code (arithmetic.h includes this file), for
// hosts without the x87 and for x86-64 with MNK_SOFT_EXTENDED=ON.
//
// An extended value is its bit fields. Each of + - * / runs the integer
// operation of soft_extended.h, which hands back the raised flags with the
// result; invalid operation, division by zero and overflow stop the program
// right there, with the address of that check in the caller as the error
// location (each operator is inlined, so each has its own). Underflow,
// inexact results and subnormal operands pass silently. There are no sticky
// flags and no modes: every operation rounds to nearest with 64-bit
// precision, and the masked operations simply drop the flags.
#pragma once
#include "runtime/numbers/soft_extended.h"

namespace mnk::numbers {

// Extended value: the only type calculations are done in.
struct Ext {
  ExtendedBits bits;
};

// Nothing to set: the integer operations have one fixed environment.
inline void InitArithmetic() {}

// Stops with 207, 200 or 205 by the priority of the faults in `status`.
[[noreturn, gnu::cold]] void ArithmeticFault(unsigned status, uint32_t location);

// The operator `op`, the integer operation `operation` with its check. A
// macro writes the four functions; each is always inlined, so that each use
// has its own check and so its own location.
#define MNK_SOFT_OPERATOR(op, operation)                                                           \
  [[gnu::always_inline]] inline Ext operator op(Ext a, Ext b) {                                    \
    unsigned flags = 0;                                                                            \
    ExtendedBits r = operation(a.bits, b.bits, flags);                                             \
    if (__builtin_expect(flags & FpStopMask, 0)) ArithmeticFault(flags, base::CodeLocationHere()); \
    return Ext{r};                                                                                 \
  }

MNK_SOFT_OPERATOR(+, SoftAdd)
MNK_SOFT_OPERATOR(-, SoftSubtract)
MNK_SOFT_OPERATOR(*, SoftMultiply)
MNK_SOFT_OPERATOR(/, SoftDivide)
#undef MNK_SOFT_OPERATOR

// Faults looked at once for many operations: the rows of a table computed
// ahead. The integer operations hand their flags back, so they are simply
// gathered here until TakeFaults looks at them.
struct DeferredFaults {
  unsigned flags = 0;
};

inline Ext DeferredAdd(Ext a, Ext b, DeferredFaults& faults) {
  return Ext{SoftAdd(a.bits, b.bits, faults.flags)};
}
inline Ext DeferredMultiply(Ext a, Ext b, DeferredFaults& faults) {
  return Ext{SoftMultiply(a.bits, b.bits, faults.flags)};
}

// True when a deferred operation since the last call raised invalid
// operation, division by zero or overflow; forgets the flags.
inline bool TakeFaults(DeferredFaults& faults) {
  bool raised = faults.flags & FpStopMask;
  faults.flags = 0;
  return raised;
}

// The masked operations of number reading and writing: an overflow leaves
// an infinity, and no fault stops the program.
inline Ext MaskedAdd(Ext a, Ext b) {
  unsigned dropped = 0;
  return Ext{SoftAdd(a.bits, b.bits, dropped)};
}
inline Ext MaskedMultiply(Ext a, Ext b) {
  unsigned dropped = 0;
  return Ext{SoftMultiply(a.bits, b.bits, dropped)};
}
inline Ext MaskedDivide(Ext a, Ext b) {
  unsigned dropped = 0;
  return Ext{SoftDivide(a.bits, b.bits, dropped)};
}
inline Ext Negated(Ext a) {
  return Ext{{a.bits.significand, SignAndField(!a.bits.Negative(), a.bits.Field())}};
}
inline Ext Magnitude(Ext a) {
  return Ext{{a.bits.significand, SignAndField(false, a.bits.Field())}};
}
inline bool IsInfinite(Ext a) {
  return a.bits.Field() == ExtendedMaxField && a.bits.significand == IntegerBit;
}
// a >= b for non-negative a and b (a NaN compares false), as the fields
// order the magnitudes.
inline bool GreaterOrEqual(Ext a, Ext b) {
  bool aNaN = a.bits.Field() == ExtendedMaxField && a.bits.significand << 1 != 0;
  if (aNaN) return false;
  if (a.bits.signAndExponent != b.bits.signAndExponent)
    return a.bits.signAndExponent > b.bits.signAndExponent;
  return a.bits.significand >= b.bits.significand;
}
inline Ext ExtendedFromUint64(uint64_t n) { return Ext{SoftFromUint64(n)}; }
inline Ext RoundToInteger(Ext x) {
  unsigned dropped = 0;
  return Ext{SoftRoundToInteger(x.bits, dropped)};
}
inline int64_t StoreInteger(Ext x) {
  unsigned dropped = 0;
  return SoftStoreInteger(x.bits, dropped);
}

// No flags outlive an operation here.
inline void ClearRaisedFlags() {}

// The masked environment is the only one there is.
class MaskedArithmetic {
 public:
  MaskedArithmetic() {}
  MaskedArithmetic(const MaskedArithmetic&) = delete;
  MaskedArithmetic& operator=(const MaskedArithmetic&) = delete;
};

inline ExtendedBits BitsOf(const Ext& x) { return x.bits; }
inline ExtendedBits BitsOfResult(Ext x) { return x.bits; }
inline Ext FromBits(ExtendedBits bits) { return Ext{bits}; }

}  // namespace mnk::numbers
