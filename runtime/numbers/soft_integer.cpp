// Integers in integer code: rounding to an integral value (frndint), storing
// as a 64-bit integer (fistp) and the exact conversion from one.
//
// Rounding contract: to nearest, ties to even, on the bits below the units;
// a value of 2^63 or more is integral already. Steps of the store:
// 1. Specials: a zero is 0; an infinity or a NaN is invalid;
// 2. Range: from 2^63 up only -2^63 fits;
// 3. Round to the nearest integer; one rounded up to 2^63 does not fit.
#include "runtime/numbers/soft_round.h"

namespace mnk::numbers {

using namespace soft;

namespace {
// |x| to its nearest integer, ties to even, for a finite x below 2^63 in
// magnitude (the exponent of its lowest bit below 0); inexactness noted.
uint64_t NearestInteger(const Unpacked& x, unsigned& flags) {
  int shift = -x.exponent;  // 1 or more
  uint64_t kept = shift >= 64 ? 0 : x.significand >> shift;
  uint64_t rest = shift > 64    ? (x.significand != 0)
                  : shift == 64 ? x.significand
                                : x.significand << (64 - shift);
  if (rest) flags |= FpInexact;
  return kept + RoundsUpHalfEven(kept, rest);
}
}  // namespace

ExtendedBits SoftFromUint64(uint64_t n) {
  if (n == 0) return {0, 0};
  return Pack(UnpackedInteger(n));
}

ExtendedBits SoftRoundToInteger(ExtendedBits x, unsigned& flags) {
  Unpacked a = Unpack(x);
  if (a.kind >= Kind::NaN) return NaNResult(a, a, x, x, flags);
  if (a.kind != Kind::Finite || a.exponent >= 0) return x;
  ExtendedBits n = SoftFromUint64(NearestInteger(a, flags));
  return Signed(a.negative, n);
}

int64_t SoftStoreInteger(ExtendedBits x, unsigned& flags) {
  constexpr int64_t IndefiniteInteger = INT64_MIN;
  Unpacked a = Unpack(x);
  // 1. Specials.
  if (a.kind == Kind::Zero) return 0;
  if (a.kind != Kind::Finite) {
    flags |= FpInvalid;
    return IndefiniteInteger;
  }
  // 2. Range: -2^63 itself is the one value from 2^63 up that fits.
  if (a.exponent >= 0) {
    bool fits = a.negative && a.exponent == 0 && a.significand == IntegerBit;
    if (!fits) flags |= FpInvalid;
    return IndefiniteInteger;
  }
  // 3. Round; an invalid store is not also inexact.
  unsigned rounding = 0;
  uint64_t n = NearestInteger(a, rounding);
  if (n == IntegerBit && !a.negative) {  // rounded up to 2^63
    flags |= FpInvalid;
    return IndefiniteInteger;
  }
  flags |= rounding;
  return a.negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}

}  // namespace mnk::numbers
