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
// MaskedExtendedToReal48 takes the same steps and gives nothing at step 3
// where Real48BitsOf stops.
//
// Steps of RoundToInt32:
// 1. Nearest: to the nearest integer, ties to even;
// 2. Range: outside the signed 32-bit range the conversion is invalid.
#include "runtime/numbers/real48.h"

using namespace mnk::base;

namespace mnk::numbers {

uint64_t Real48BitsOf(Ext x) {
  ExtendedBits bits = BitsOf(x);
  int field = bits.Field();
  // 1. Flush.
  if (field < 1 + Real48ToExtendedBias) return 0;
  // 2. Round.
  uint64_t kept = ((bits.significand >> (Real48FractionShift - 1)) + 1) >> 1;
  uint64_t e = uint64_t(field - Real48ToExtendedBias) + (kept >> Real48SignificantBits);
  // 3. Range.
  if (e > 255) NumberStop(205, CodeLocation(__builtin_return_address(0)));
  // 4. Pack.
  return PackReal48(e, kept & Real48FractionMask, bits.Negative());
}

std::optional<Real48> MaskedExtendedToReal48(Ext x) {
  ExtendedBits bits = BitsOf(x);
  int field = bits.Field();
  // 1. Flush.
  if (field < 1 + Real48ToExtendedBias) return Real48{};
  // 2. Round.
  uint64_t kept = ((bits.significand >> (Real48FractionShift - 1)) + 1) >> 1;
  uint64_t e = uint64_t(field - Real48ToExtendedBias) + (kept >> Real48SignificantBits);
  // 3. Range: infinities and NaNs have the top field, so they end here too.
  if (e > 255) return std::nullopt;
  // 4. Pack.
  uint64_t raw = PackReal48(e, kept & Real48FractionMask, bits.Negative());
  Real48 r;
  std::memcpy(r.bytes.data(), &raw, 6);
  return r;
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
