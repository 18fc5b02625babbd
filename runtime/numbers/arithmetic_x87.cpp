// The x87 environment: the control word and the flags.
#include "runtime/numbers/arithmetic.h"

using namespace mnk::base;

namespace mnk::numbers {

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
  // The operations rely on finding the stopping flags clear.
  asm volatile("fnclex");
  NumberStop(FaultCode(status), CodeLocation(at));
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

}  // namespace mnk::numbers
