// Extended arithmetic on the x87 itself (arithmetic.h includes this file).
//
// Each of + - * / is one x87 instruction in its own asm block, so the compiler
// can neither fold it at compile time, move it past another, nor fuse a
// multiply into an add. Right after the instruction the status word is read;
// invalid operation, division by zero and overflow stop the program there,
// with the address of that very instruction as the error location.
// Underflow, inexact results and subnormal operands pass silently.
//
// The flags are sticky and are not cleared before each operation (fnclex
// stalls the x87 pipeline for dozens of cycles, more than the operation
// itself). That is sound because the three stopping flags are clear
// whenever a checked operation starts: InitArithmetic clears them, an
// operation that raises one stops the program (ArithmeticFault clears them
// first, for callers that catch the stop), the masked conversions clear
// them on leaving, and no other code of the program raises them (its only
// other x87 work, RoundToInt32 and the Real48 conversions, has no invalid
// operand, divisor or overflow to raise them with). So a stopping flag seen
// after an operation was raised by that operation.
#pragma once
#include <cstring>
#include <limits>

namespace mnk::numbers {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the extended type must be the 80-bit format with a 64-bit significand");
static_assert(sizeof(void*) == 8, "the x87 sequences below are written for x86-64");

// Extended value: the only type calculations are done in.
struct Ext {
  long double v;
};

// Round to nearest, full 64-bit precision, every exception masked (the four
// operations test the flags themselves), flags cleared.
void InitArithmetic();

// Clears the flags and stops with 207, 200 or 205 by the priority of the
// faults in `status`.
[[noreturn]] void ArithmeticFault(unsigned status, const char* at);

// The operator `op`, one x87 operation st(0) := st(0) OP st(1) with the
// status word read after it. `insn` must be the non-popping form whose
// destination is st(0), which GNU as encodes without operand reversal. The
// asm's string must be a literal, so a macro writes the four functions; each
// is always inlined, so each use has its own instruction and location.
#define MNK_X87_OPERATOR(op, insn)                                              \
  [[gnu::always_inline]] inline Ext operator op(Ext a, Ext b) {                 \
    long double r;                                                              \
    unsigned short sw;                                                          \
    const char* at;                                                             \
    asm volatile("lea 1f(%%rip), %2\n1:\t" insn " %%st(1), %%st\n\tfnstsw %%ax" \
                 : "=t"(r), "=a"(sw), "=&r"(at)                                 \
                 : "0"(a.v), "u"(b.v));                                         \
    if (__builtin_expect(sw & FpStopMask, 0)) ArithmeticFault(sw, at);          \
    return Ext{r};                                                              \
  }

MNK_X87_OPERATOR(+, "fadd")
MNK_X87_OPERATOR(-, "fsub")
MNK_X87_OPERATOR(*, "fmul")
MNK_X87_OPERATOR(/, "fdiv")
#undef MNK_X87_OPERATOR

// Faults looked at once for many operations: the rows of a table computed
// ahead. The same instructions, each in its own asm block as above, without
// the status word read after each; the stopping flags are sticky, so
// TakeFaults, after the last of them, sees whether any raised one, and
// clears them, so that the checked operations, run again over the same
// values, find them clear and stop at the very operation that faulted. On
// the x87 the status word holds them: the type carries nothing.
struct DeferredFaults {};

#define MNK_X87_DEFERRED(name, insn)                                      \
  [[gnu::always_inline]] inline Ext name(Ext a, Ext b, DeferredFaults&) { \
    long double r;                                                        \
    asm volatile(insn " %%st(1), %%st" : "=t"(r) : "0"(a.v), "u"(b.v));   \
    return Ext{r};                                                        \
  }

MNK_X87_DEFERRED(DeferredAdd, "fadd")
MNK_X87_DEFERRED(DeferredMultiply, "fmul")
#undef MNK_X87_DEFERRED

// True when a deferred operation since the last call raised invalid
// operation, division by zero or overflow; clears the flags then.
[[gnu::always_inline]] inline bool TakeFaults(DeferredFaults&) {
  unsigned short sw;
  asm volatile("fnstsw %0" : "=a"(sw));
  if (__builtin_expect(!(sw & FpStopMask), 1)) return false;
  asm volatile("fnclex");
  return true;
}

// Clears the exception flags when any is raised: what the masked conversions
// promise on leaving, for their paths that run no x87 instruction.
[[gnu::always_inline]] inline void ClearRaisedFlags() {
  unsigned short sw;
  asm volatile("fnstsw %0" : "=a"(sw));
  if (__builtin_expect(sw & 0x3F, 0)) asm volatile("fnclex");
}

// Saves the caller's control word, sets the masked conversion environment
// (nearest, 64-bit, all masked) and, on leaving, clears the flags and puts
// the caller's control word back. Number reading and writing run inside one.
class MaskedArithmetic {
 public:
  MaskedArithmetic();
  ~MaskedArithmetic();
  MaskedArithmetic(const MaskedArithmetic&) = delete;
  MaskedArithmetic& operator=(const MaskedArithmetic&) = delete;

 private:
  unsigned short saved_;
};

// The masked operations of number reading and writing: the compiler's own
// x87 code, inside a MaskedArithmetic, so an overflow leaves an infinity.
inline Ext MaskedAdd(Ext a, Ext b) { return Ext{a.v + b.v}; }
inline Ext MaskedMultiply(Ext a, Ext b) { return Ext{a.v * b.v}; }
inline Ext MaskedDivide(Ext a, Ext b) { return Ext{a.v / b.v}; }
inline Ext Negated(Ext a) { return Ext{-a.v}; }
inline Ext Magnitude(Ext a) { return Ext{__builtin_fabsl(a.v)}; }
inline bool IsInfinite(Ext a) { return __builtin_isinf(a.v); }
inline bool GreaterOrEqual(Ext a, Ext b) { return a.v >= b.v; }
// Exact: every 64-bit integer is an extended value.
inline Ext ExtendedFromUint64(uint64_t n) { return Ext{static_cast<long double>(n)}; }

// To an integer by the control word's rounding: nearest, ties to even.
inline Ext RoundToInteger(Ext x) {
  asm volatile("frndint" : "+t"(x.v));
  return x;
}

// An integral value to int64; an infinity or NaN gives the x87's indefinite
// integer, which is negative.
inline int64_t StoreInteger(Ext x) {
  int64_t n;
  asm volatile("fistpll %0" : "=m"(n) : "t"(x.v) : "st");
  return n;
}

// The sign and exponent are read with a load of their own two bytes: the
// compiler would widen it to eight, past the end of the ten-byte store that
// put the value in memory, and such a load waits until the store completes.
inline ExtendedBits BitsOf(const Ext& x) {
  ExtendedBits bits;
  std::memcpy(&bits.significand, &x.v, 8);
  // The asm is told it reads the whole value, so it stays after any store of it.
  const auto& top = *reinterpret_cast<const unsigned char(*)[2]>(
      reinterpret_cast<const unsigned char*>(&x.v) + 8);
  unsigned signAndExponent;
  asm("movzwl %1, %0" : "=r"(signAndExponent) : "m"(top), "m"(x.v));
  bits.signAndExponent = static_cast<uint16_t>(signAndExponent);
  return bits;
}
// The fields of a value just worked out, held in st(0): one ten-byte store
// of it and the loads of its two parts (the compiler would store it twice,
// once for each read of BitsOf).
[[gnu::always_inline]] inline ExtendedBits BitsOfResult(Ext x) {
  struct {
    uint64_t significand;
    uint16_t signAndExponent;
  } stored;
  asm("fstpt %0" : "=m"(stored) : "t"(x.v) : "st");
  return {stored.significand, stored.signAndExponent};
}
// Put together in memory, where the x87 loads it from.
inline Ext FromBits(ExtendedBits bits) {
  Ext x;
  std::memcpy(&x.v, &bits.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x.v) + 8, &bits.signAndExponent, 2);
  return x;
}

}  // namespace mnk::numbers
