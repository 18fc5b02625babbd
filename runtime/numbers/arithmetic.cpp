#include "runtime/numbers/arithmetic.h"

#include <cstdlib>

namespace {
void ExitWithCode(uint16_t code, uint32_t) { std::_Exit(code & 0xFF); }
NumberStopHandler numberStop = ExitWithCode;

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

void SetNumberStopHandler(NumberStopHandler handler) { numberStop = handler; }

void NumberStop(uint16_t code, uint32_t location) {
  numberStop(code, location);
  std::_Exit(code & 0xFF);  // a handler that returned
}

void InitArithmetic() { LoadControlWord(ExtendedNearestMasked); }

void ArithmeticFault(unsigned status, const char* at) {
  // The operations rely on finding the stopping flags clear.
  asm volatile("fnclex");
  // One instruction can raise several faults; invalid outranks division by
  // zero, which outranks overflow.
  uint16_t code = (status & FpInvalid) ? 207 : (status & FpZeroDivide) ? 200 : 205;
  NumberStop(code, CodeLocation(at));
}

// Loading the control word is slow, and the program's own environment is
// already the masked one: it is loaded only when it differs.
MaskedArithmetic::MaskedArithmetic() : saved_(ReadControlWord()) {
  if (saved_ != ExtendedNearestMasked) LoadControlWord(ExtendedNearestMasked);
}

MaskedArithmetic::~MaskedArithmetic() {
  if (saved_ != ExtendedNearestMasked)
    LoadControlWord(saved_);
  else
    asm volatile("fnclex");
}
