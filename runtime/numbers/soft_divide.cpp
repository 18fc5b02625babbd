// Division in integers.
//
// Rounding contract: with both significands normalized into [2^63, 2^64),
// two 128-by-64-bit divisions give 128 quotient bits (at least 127
// significant) and a remainder; a non-zero remainder is the sticky bit.
// RoundToFormat rounds that once, which is the exact quotient rounded.
// 1. NaNs and unsupported operands; 0/0 and an infinity over an infinity
//    are invalid;
// 2. a non-zero finite value over zero: division by zero, an infinity;
// 3. an infinite dividend gives an infinity, a zero dividend or an infinite
//    divisor a zero, each with the quotient's sign;
// 4. normalize, divide, round.
#include "runtime/numbers/soft_round.h"
#include "runtime/numbers/wide_division.h"

using namespace soft;

namespace {
// A subnormal's significand moved up to the integer bit, its exponent down.
void Normalize(Operand& x) {
  int zeros = __builtin_clzll(x.significand);
  x.significand <<= zeros;
  x.exponent -= zeros;
}
}  // namespace

ExtendedBits SoftDivide(ExtendedBits x, ExtendedBits y, unsigned& flags) {
  Operand a = Unpack(x), b = Unpack(y);
  bool negative = a.negative != b.negative;
  // 1.
  if (a.kind >= Kind::NaN || b.kind >= Kind::NaN) return NaNResult(a, b, x, y, flags);
  if (a.kind == b.kind && (a.kind == Kind::Zero || a.kind == Kind::Infinite)) {
    flags |= FpInvalid;
    return Indefinite;
  }
  // 2.
  if (b.kind == Kind::Zero) {
    if (a.kind == Kind::Finite) flags |= FpZeroDivide;
    return Infinity(negative);
  }
  // 3.
  if (a.kind == Kind::Infinite) return Infinity(negative);
  if (a.kind == Kind::Zero || b.kind == Kind::Infinite) return Zero(negative);
  // 4. a / b = (a * 2^127 / b) * 2^-127: the first division gives the high
  //    quotient word (a * 2^63 / b < 2^64), the second the low one.
  Normalize(a);
  Normalize(b);
  uint64_t remainder;
  uint64_t high = DivideWide(a.significand >> 1, a.significand << 63, b.significand, remainder);
  uint64_t low = DivideWide(remainder, 0, b.significand, remainder);
  unsigned __int128 quotient = static_cast<unsigned __int128>(high) << 64 | low;
  return RoundToFormat(negative, quotient, a.exponent - b.exponent - 127, remainder != 0, flags);
}
