// Conversions between Real48 and the extended format.
//
// Rounding contract of ExtendedToReal48: the top 40 bits of the 64-bit
// significand are kept and the 41st bit alone decides, so halfway cases round
// away from zero and the 23 bits below are never examined. Magnitudes below
// 2^-128 are flushed to +0 and never rounded up into the range.
#include "runtime/numbers/real48.h"

#include <cstring>

namespace {
constexpr int ExtendedBias = 16383;
constexpr int Real48Bias = 129;
constexpr int BiasShift = ExtendedBias - Real48Bias;  // 16254
}  // namespace

#if !MNK_SOFT_EXTENDED
Ext FromBits(ExtendedBits bits) {
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &bits.significand, 8);
  std::memcpy(raw + 8, &bits.signAndExponent, 2);
  Ext x;
  std::memcpy(&x.v, raw, sizeof raw);
  return x;
}
#endif

uint64_t Real48BitsOf(Ext x) {
  ExtendedBits bits = BitsOf(x);
  unsigned exponent = bits.signAndExponent & 0x7FFF;
  // 1. Below 2^-128, zeros and subnormals included: +0, sign dropped.
  if (exponent < 1 + BiasShift) return 0;
  // 2. The top 40 bits with the 41st below them; adding 1 at the 41st bit
  //    and dropping it rounds ties away from zero. A carry out of 40 bits
  //    leaves a zero fraction and raises the exponent.
  uint64_t kept = ((bits.significand >> 23) + 1) >> 1;
  uint64_t e = exponent - BiasShift + (kept >> 40);
  // 3. 2^127 - 2^86 and above, infinities and NaNs: too large for the type.
  if (e > 255) NumberStop(205, CodeLocation(__builtin_return_address(0)));
  // 4. Exponent, the 39 fraction bits least significant first, the sign.
  return e | (kept & ((uint64_t(1) << 39) - 1)) << 8 | uint64_t(bits.signAndExponent >> 15) << 47;
}

int32_t RoundToInt32(Ext x) {
#if MNK_SOFT_EXTENDED
  // 1. The nearest integer, ties to even; an infinity, a NaN or a magnitude
  //    from 2^63 on gives the indefinite integer, outside the range below.
  int64_t n = StoreInteger(x);
  // 2. Outside the signed 32-bit range the conversion is invalid.
  if (n < INT32_MIN || n > INT32_MAX) NumberStop(207, CodeLocation(__builtin_return_address(0)));
  return static_cast<int32_t>(n);
#else
  // 1. The nearest integer, ties to even, by the arithmetic's own rounding.
  long double n = __builtin_rintl(x.v);
  // 2. Outside the signed 32-bit range the conversion is invalid.
  if (!(n >= -2147483648.0L && n <= 2147483647.0L))
    NumberStop(207, CodeLocation(__builtin_return_address(0)));
  return static_cast<int32_t>(n);
#endif
}
