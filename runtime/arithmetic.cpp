#include "runtime/arithmetic.h"

#include "runtime/error_stop.h"

namespace {
// Precision control 11 (64-bit), rounding control 00 (nearest), all six
// exceptions masked.
constexpr unsigned short ExtendedNearestMasked = 0x037F;

unsigned short ReadControlWord() {
  unsigned short cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void LoadControlWord(unsigned short cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }
}  // namespace

void InitArithmetic() { LoadControlWord(ExtendedNearestMasked); }

void ArithmeticFault(unsigned status, const char* at) {
  // One instruction can raise several faults; invalid outranks division by
  // zero, which outranks overflow.
  uint16_t code = (status & FpInvalid) ? 207 : (status & FpZeroDivide) ? 200 : 205;
  ErrorStop(code, static_cast<uint32_t>(at - __executable_start));
}

MaskedArithmetic::MaskedArithmetic() : saved_(ReadControlWord()) {
  LoadControlWord(ExtendedNearestMasked);
}

MaskedArithmetic::~MaskedArithmetic() { LoadControlWord(saved_); }
