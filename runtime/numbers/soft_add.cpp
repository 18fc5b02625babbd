// Addition and subtraction in integers.
//
// Rounding contract: the exact sum is formed in 128 bits, the smaller
// operand shifted right into place with a sticky bit for what falls off,
// and rounded once by RoundToFormat. The 64 guard bits below the larger
// significand keep that exact enough: bits only fall off when the operands
// are more than 64 binary places apart, and then the difference cannot
// lose more than one leading bit. Steps:
// 1. Specials: NaNs and unsupported operands; infinities (opposite ones are
//    invalid);
// 2. Zeros: the sum of two zeros is -0 only when both are -0; a zero added
//    to x gives x;
// 3. Align, add or subtract the magnitudes; an exact cancellation gives +0;
// 4. Round.
#include <utility>

#include "runtime/numbers/soft_round.h"

namespace mnk::numbers {

using namespace soft;

namespace {
ExtendedBits AddSigned(ExtendedBits x, ExtendedBits y, bool flipY, unsigned& flags) {
  Unpacked a = Unpack(x), b = Unpack(y);
  // 1. Specials.
  if (a.kind >= Kind::NaN || b.kind >= Kind::NaN) return NaNResult(a, b, x, y, flags);
  b.negative ^= flipY;
  if (a.kind == Kind::Infinite) {
    if (b.kind == Kind::Infinite && a.negative != b.negative) {
      flags |= FpInvalid;
      return Indefinite;
    }
    return Infinity(a.negative);
  }
  if (b.kind == Kind::Infinite) return Infinity(b.negative);
  // 2. Zeros.
  if (a.kind == Kind::Zero && b.kind == Kind::Zero) return Zero(a.negative && b.negative);
  if (b.kind == Kind::Zero) return x;
  if (a.kind == Kind::Zero)
    return {y.significand,
            static_cast<uint16_t>(y.signAndExponent ^ (flipY ? ExtendedSignBit : 0))};
  // 3. Align, the operand with the larger exponent first.
  if (b.exponent > a.exponent) std::swap(a, b);
  Uint128 big = static_cast<Uint128>(a.significand) << 64,
          small = static_cast<Uint128>(b.significand) << 64;
  bool sticky = false;
  int distance = a.exponent - b.exponent;
  if (distance >= 128) {
    sticky = true;
    small = 0;
  } else if (distance > 0) {
    sticky = (small << (128 - distance)) != 0;
    small >>= distance;
  }
  int scale = a.exponent - 64;
  bool negative = a.negative;
  Uint128 sum;
  if (a.negative == b.negative) {
    sum = big + small;
    if (sum < big) {  // a carry out of 128 bits
      sticky |= sum & 1;
      sum = sum >> 1 | static_cast<Uint128>(1) << 127;
      scale++;
    }
  } else if (big >= small) {
    // With bits fallen off, the true smaller operand is a little larger.
    sum = big - small - (sticky ? 1 : 0);
    if (sum == 0) return Zero(false);
  } else {
    sum = small - big;  // same exponents, so nothing fell off
    negative = b.negative;
  }
  // 4. Round.
  return RoundToFormat(negative, sum, scale, sticky, flags);
}
}  // namespace

ExtendedBits SoftAdd(ExtendedBits a, ExtendedBits b, unsigned& flags) {
  return AddSigned(a, b, false, flags);
}

ExtendedBits SoftSubtract(ExtendedBits a, ExtendedBits b, unsigned& flags) {
  return AddSigned(a, b, true, flags);
}

}  // namespace mnk::numbers
