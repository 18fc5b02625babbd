// Extended arithmetic: the 80-bit x87 format, every operation rounded once to
// a 64-bit significand, ties to even.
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
#include <cstdint>
#include <limits>

#include "runtime/code_location.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the extended type must be the 80-bit format with a 64-bit significand");
static_assert(sizeof(void*) == 8, "the x87 sequences below are written for x86-64");

// The x87 status word bits of the faults that stop the program.
constexpr unsigned FpInvalid = 0x01, FpZeroDivide = 0x04, FpOverflow = 0x08;
constexpr unsigned FpStopMask = FpInvalid | FpZeroDivide | FpOverflow;

// Extended value: the only type calculations are done in.
struct Ext {
  long double v;
};

// Round to nearest, full 64-bit precision, every exception masked (the four
// operations test the flags themselves), flags cleared.
void InitArithmetic();

// Where a fault of the number layer (205, 207, 200) ends the run. The number
// layer links with nothing else of the program: the program installs its
// error stop here at start-up. The handler must not return. Without one, the
// process ends at once with the code as its status.
using NumberStopHandler = void (*)(uint16_t code, uint32_t location);
void SetNumberStopHandler(NumberStopHandler handler);
[[noreturn]] void NumberStop(uint16_t code, uint32_t location);

// Clears the flags and stops with 207, 200 or 205 by the priority of the
// faults in `status`.
[[noreturn]] void ArithmeticFault(unsigned status, const char* at);

// One x87 operation st(0) := st(0) OP st(1) with the status word read after
// it. OP must be the non-popping form whose destination is st(0), which GNU
// as encodes without operand reversal.
#define MNK_X87_OP(insn, a, b)                                                  \
  ({                                                                            \
    long double r_;                                                             \
    unsigned short sw_;                                                         \
    const char* at_;                                                            \
    asm volatile("lea 1f(%%rip), %2\n1:\t" insn " %%st(1), %%st\n\tfnstsw %%ax" \
                 : "=t"(r_), "=a"(sw_), "=&r"(at_)                              \
                 : "0"(a), "u"(b));                                             \
    if (__builtin_expect(sw_ & FpStopMask, 0)) ArithmeticFault(sw_, at_);       \
    Ext{r_};                                                                    \
  })

[[gnu::always_inline]] inline Ext operator+(Ext a, Ext b) { return MNK_X87_OP("fadd", a.v, b.v); }
[[gnu::always_inline]] inline Ext operator-(Ext a, Ext b) { return MNK_X87_OP("fsub", a.v, b.v); }
[[gnu::always_inline]] inline Ext operator*(Ext a, Ext b) { return MNK_X87_OP("fmul", a.v, b.v); }
[[gnu::always_inline]] inline Ext operator/(Ext a, Ext b) { return MNK_X87_OP("fdiv", a.v, b.v); }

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
