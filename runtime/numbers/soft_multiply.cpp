// Multiplication in integers.
//
// Rounding contract: the 64 x 64-bit product of the significands is exact in
// 128 bits; RoundToFormat rounds it once. Steps:
// 1. Specials: NaNs and unsupported operands; an infinity times a zero is
//    invalid;
// 2. Infinities and zeros: an infinity or a zero operand gives that, with
//    the product's sign;
// 3. Product: multiply the significands, add the exponents, round.
#include "runtime/numbers/soft_round.h"

namespace mnk::numbers {

using namespace soft;

namespace {
// a * b of finite nonzero operands: the 64 x 64-bit product of the
// significands is exact in 128 bits, rounded once.
ExtendedBits MultiplyFinite(const Unpacked& a, const Unpacked& b, unsigned& flags) {
  Uint128 product = static_cast<Uint128>(a.significand) * b.significand;
  return RoundToFormat(a.negative != b.negative, product, a.exponent + b.exponent, false, flags);
}
}  // namespace

ExtendedBits SoftMultiply(ExtendedBits x, ExtendedBits y, unsigned& flags) {
  Unpacked a = Unpack(x), b = Unpack(y);
  bool negative = a.negative != b.negative;
  // 1. Specials.
  if (a.kind >= Kind::NaN || b.kind >= Kind::NaN) return NaNResult(a, b, x, y, flags);
  bool infinite = a.kind == Kind::Infinite || b.kind == Kind::Infinite;
  bool zero = a.kind == Kind::Zero || b.kind == Kind::Zero;
  if (infinite && zero) {
    flags |= FpInvalid;
    return Indefinite;
  }
  // 2. Infinities and zeros.
  if (infinite) return Infinity(negative);
  if (zero) return Zero(negative);
  // 3. Product.
  return MultiplyFinite(a, b, flags);
}

}  // namespace mnk::numbers
