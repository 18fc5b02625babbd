// Division in integers.
//
// Rounding contract: the quotient of the normalized significands is formed
// to 128 bits with its remainder as the sticky bit and rounded once by
// RoundToFormat (DivideFinite), which is the exact quotient rounded. Steps:
// 1. Specials: NaNs and unsupported operands; 0/0 and an infinity over an
//    infinity are invalid;
// 2. Zero divisor: a non-zero finite value over zero is a division by zero,
//    an infinity;
// 3. Infinities and zeros: an infinite dividend gives an infinity, a zero
//    dividend or an infinite divisor a zero, each with the quotient's sign;
// 4. Quotient: normalize, divide, round.
#include "runtime/numbers/soft_round.h"
#include "runtime/numbers/wide_division.h"

namespace mnk::numbers {

using namespace soft;

namespace {
// A subnormal's significand moved up to the integer bit, its exponent down.
void Normalize(Unpacked& x) {
  int zeros = __builtin_clzll(x.significand);
  x.significand <<= zeros;
  x.exponent -= zeros;
}

// a / b of finite nonzero operands. With both significands normalized into
// [2^63, 2^64), a / b = (a * 2^127 / b) * 2^-127: the first 128-by-64-bit
// division gives the high quotient word (a * 2^63 / b < 2^64), the second
// the low one; the 128 quotient bits (at least 127 significant) and a
// non-zero remainder as the sticky bit are rounded once, which is the exact
// quotient rounded.
ExtendedBits DivideFinite(Unpacked a, Unpacked b, unsigned& flags) {
  Normalize(a);
  Normalize(b);
  uint64_t remainder;
  uint64_t high = DivideWide(a.significand >> 1, a.significand << 63, b.significand, remainder);
  uint64_t low = DivideWide(remainder, 0, b.significand, remainder);
  Uint128 quotient = static_cast<Uint128>(high) << 64 | low;
  return RoundToFormat(a.negative != b.negative, quotient, a.exponent - b.exponent - 127,
                       remainder != 0, flags);
}
}  // namespace

ExtendedBits SoftDivide(ExtendedBits x, ExtendedBits y, unsigned& flags) {
  Unpacked a = Unpack(x), b = Unpack(y);
  bool negative = a.negative != b.negative;
  // 1. Specials.
  if (a.kind >= Kind::NaN || b.kind >= Kind::NaN) return NaNResult(a, b, x, y, flags);
  if (a.kind == b.kind && (a.kind == Kind::Zero || a.kind == Kind::Infinite)) {
    flags |= FpInvalid;
    return Indefinite;
  }
  // 2. Zero divisor.
  if (b.kind == Kind::Zero) {
    if (a.kind == Kind::Finite) flags |= FpZeroDivide;
    return Infinity(negative);
  }
  // 3. Infinities and zeros.
  if (a.kind == Kind::Infinite) return Infinity(negative);
  if (a.kind == Kind::Zero || b.kind == Kind::Infinite) return Zero(negative);
  // 4. Quotient.
  return DivideFinite(a, b, flags);
}

}  // namespace mnk::numbers
