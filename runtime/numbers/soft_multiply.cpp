// Multiplication in integers.
//
// Rounding contract: the 64 x 64-bit product of the significands is exact in
// 128 bits; RoundToFormat rounds it once.
// 1. NaNs and unsupported operands; an infinity times a zero is invalid;
// 2. an infinity or a zero operand gives that, with the product's sign;
// 3. multiply the significands, add the exponents, round.
#include "runtime/numbers/soft_round.h"

using namespace soft;

ExtendedBits SoftMultiply(ExtendedBits x, ExtendedBits y, unsigned& flags) {
  Operand a = Unpack(x), b = Unpack(y);
  bool negative = a.negative != b.negative;
  // 1.
  if (a.kind >= Kind::NaN || b.kind >= Kind::NaN) return NaNResult(a, b, x, y, flags);
  bool infinite = a.kind == Kind::Infinite || b.kind == Kind::Infinite;
  bool zero = a.kind == Kind::Zero || b.kind == Kind::Zero;
  if (infinite && zero) {
    flags |= FpInvalid;
    return Indefinite;
  }
  // 2.
  if (infinite) return Infinity(negative);
  if (zero) return Zero(negative);
  // 3.
  unsigned __int128 product = static_cast<unsigned __int128>(a.significand) * b.significand;
  int scale = (a.exponent - SignificandBias) + (b.exponent - SignificandBias);
  return RoundToFormat(negative, product, scale, false, flags);
}
