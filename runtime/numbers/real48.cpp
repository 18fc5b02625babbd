// Conversions between Real48 and the extended format.
//
// Rounding contract of ExtendedToReal48: the top 40 bits of the 64-bit
// significand are kept and the 41st bit alone decides, so halfway cases round
// away from zero and the 23 bits below are never examined. Magnitudes below
// 2^-128 are flushed to +0 and never rounded up into the range. Its steps:
// 1. Flush: below 2^-128, zeros and subnormals included, +0, sign dropped;
// 2. Round: the top 40 bits with the 41st below them; adding 1 at the 41st
//    bit and dropping it rounds ties away from zero. A carry out of 40 bits
//    leaves a zero fraction and raises the exponent;
// 3. Range: 2^127 - 2^86 and above, infinities and NaNs are too large for
//    the type;
// 4. Pack the exponent, the 39 fraction bits least significant first, the
//    sign.
//
// RoundToReal48Bits (real48.h, inline) takes these steps for every
// conversion: Real48BitsOf stops at step 3, MaskedExtendedToReal48 gives
// nothing there, and a table's rows computed ahead report it.
//
// Steps of RoundToInt32:
// 1. Nearest: to the nearest integer, ties to even;
// 2. Range: outside the signed 32-bit range the conversion is invalid.
#include "runtime/numbers/real48.h"

using namespace mnk::base;

namespace mnk::numbers {

uint64_t Real48BitsOf(Ext x) {
  uint64_t raw;
  if (!RoundToReal48Bits(BitsOf(x), raw))
    NumberStop(205, CodeLocation(__builtin_return_address(0)));
  return raw;
}

std::optional<Real48> MaskedExtendedToReal48(Ext x) {
  uint64_t raw;
  if (!RoundToReal48Bits(BitsOf(x), raw)) return std::nullopt;
  return Real48FromRaw(raw);
}

int32_t RoundToInt32(Ext x) {
#if MNK_SOFT_EXTENDED
  // 1. Nearest; an infinity, a NaN or a magnitude from 2^63 on gives the
  //    indefinite integer, outside the range below.
  int64_t n = StoreInteger(x);
  // 2. Range.
  if (n < INT32_MIN || n > INT32_MAX) NumberStop(207, CodeLocation(__builtin_return_address(0)));
  return static_cast<int32_t>(n);
#else
  // 1. Nearest, by the arithmetic's own rounding.
  long double n = __builtin_rintl(x.v);
  // 2. Range.
  if (!(n >= -2147483648.0L && n <= 2147483647.0L))
    NumberStop(207, CodeLocation(__builtin_return_address(0)));
  return static_cast<int32_t>(n);
#endif
}

}  // namespace mnk::numbers
