// Extended arithmetic: the 80-bit double-extended format (sign, 15-bit
// exponent biased by 16383, 64-bit significand with an explicit integer bit),
// every operation rounded once to 64 bits, to nearest, ties to even.
//
// One interface, two implementations chosen when the program is built:
// - arithmetic_x87.h: the x87's own instructions, on x86-64;
// - arithmetic_soft.h: the same operations in integer code, on every other
//   host, and on x86-64 with MNK_SOFT_EXTENDED=ON, where it is held to the
//   x87 bit for bit.
// Both give: Ext with + - * / that stop the program on invalid operation,
// division by zero and overflow; DeferredAdd and DeferredMultiply, whose
// faults TakeFaults looks at once for many; the masked operations that
// number reading and writing use (Masked*, RoundToInteger, StoreInteger);
// BitsOf (and BitsOfResult for a value just computed) and FromBits, the
// ways to read and build a value's fields.
#pragma once
#include <cstdint>

#include "runtime/base/code_location.h"
#include "runtime/numbers/number_formats.h"

namespace mnk::numbers {

// Where a fault of the number layer (205, 207, 200) ends the run. The number
// layer links with nothing else of the program: the program installs its
// error stop here at start-up. The handler must not return. Without one, the
// process ends at once with the code as its status.
using NumberStopHandler = void (*)(uint16_t code, uint32_t location);
void SetNumberStopHandler(NumberStopHandler handler);
[[noreturn]] void NumberStop(uint16_t code, uint32_t location);

// The stop code of the faults in `status`: invalid outranks division by
// zero, which outranks overflow.
inline uint16_t FaultCode(unsigned status) {
  return (status & FpInvalid) ? 207 : (status & FpZeroDivide) ? 200 : 205;
}

}  // namespace mnk::numbers

#if MNK_SOFT_EXTENDED
#include "runtime/numbers/arithmetic_soft.h"
#else
#include "runtime/numbers/arithmetic_x87.h"
#endif
