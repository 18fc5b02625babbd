// Integers in integer code: rounding to an integral value (frndint), storing
// as a 64-bit integer (fistp) and the exact conversion from one.
//
// Rounding contract: to nearest, ties to even, on the bits below the units;
// a value of 2^63 or more is integral already.
#include "runtime/numbers/soft_round.h"

using namespace soft;

namespace {
// |x| to its nearest integer, ties to even, for a finite x below 2^63 in
// magnitude (its exponent field below SignificandBias); inexactness noted.
uint64_t NearestInteger(const Operand& x, unsigned& flags) {
  int shift = SignificandBias - x.exponent;  // 1 or more
  uint64_t kept = shift >= 64 ? 0 : x.significand >> shift;
  uint64_t rest = shift > 64    ? (x.significand != 0)
                  : shift == 64 ? x.significand
                                : x.significand << (64 - shift);
  if (rest) flags |= FpInexact;
  if (rest > TopBit || (rest == TopBit && (kept & 1))) kept++;
  return kept;
}
}  // namespace

ExtendedBits SoftFromUint64(uint64_t n) {
  if (n == 0) return {0, 0};
  int zeros = __builtin_clzll(n);
  return {n << zeros, static_cast<uint16_t>(SignificandBias - zeros)};
}

ExtendedBits SoftRoundToInteger(ExtendedBits x, unsigned& flags) {
  Operand a = Unpack(x);
  if (a.kind >= Kind::NaN) return NaNResult(a, a, x, x, flags);
  if (a.kind != Kind::Finite || a.exponent >= SignificandBias) return x;
  ExtendedBits n = SoftFromUint64(NearestInteger(a, flags));
  return Signed(a.negative, n);
}

int64_t SoftStoreInteger(ExtendedBits x, unsigned& flags) {
  constexpr int64_t IndefiniteInteger = INT64_MIN;
  Operand a = Unpack(x);
  if (a.kind == Kind::Zero) return 0;
  if (a.kind != Kind::Finite) {
    flags |= FpInvalid;
    return IndefiniteInteger;
  }
  // -2^63 itself is the one value from 2^63 up that fits.
  if (a.exponent >= SignificandBias) {
    bool fits = a.negative && a.exponent == SignificandBias && a.significand == TopBit;
    if (!fits) flags |= FpInvalid;
    return IndefiniteInteger;
  }
  // An invalid store is not also inexact.
  unsigned rounding = 0;
  uint64_t n = NearestInteger(a, rounding);
  if (n == TopBit && !a.negative) {  // rounded up to 2^63
    flags |= FpInvalid;
    return IndefiniteInteger;
  }
  flags |= rounding;
  return a.negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}
