// Conversions between Real48 and the extended format.
//
// Rounding contract of ExtendedToReal48: the top 40 bits of the 64-bit
// significand are kept and the 41st bit alone decides, so halfway cases round
// away from zero and the 23 bits below are never examined. Magnitudes below
// 2^-128 are flushed to +0 and never rounded up into the range.
#include "runtime/real48.h"

#include <cstring>

#include "runtime/error_stop.h"

namespace {
constexpr int ExtendedBias = 16383;
constexpr int Real48Bias = 129;
constexpr int BiasShift = ExtendedBias - Real48Bias;  // 16254

uint32_t CallerLocation(void* returnAddress) {
  return static_cast<uint32_t>(static_cast<const char*>(returnAddress) - __executable_start);
}
}  // namespace

ExtendedBits BitsOf(Ext x) {
  ExtendedBits bits;
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &x.v, sizeof raw);
  std::memcpy(&bits.significand, raw, 8);
  std::memcpy(&bits.signAndExponent, raw + 8, 2);
  return bits;
}

Ext FromBits(ExtendedBits bits) {
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &bits.significand, 8);
  std::memcpy(raw + 8, &bits.signAndExponent, 2);
  Ext x;
  std::memcpy(&x.v, raw, sizeof raw);
  return x;
}

Ext Real48ToExtended(Real48 r) {
  const auto& b = r.bytes;
  if (b[0] == 0) return Ext{0.0L};
  // 1. The fraction's 39 bits go right below the explicit integer bit.
  uint64_t fraction = uint64_t(b[5] & 0x7F) << 32 | uint64_t(b[4]) << 24 | uint64_t(b[3]) << 16 |
                      uint64_t(b[2]) << 8 | b[1];
  uint64_t significand = uint64_t(1) << 63 | fraction << 24;
  // 2. The exponent moves from bias 129 to bias 16383; the sign comes along.
  uint16_t sign = (b[5] & 0x80) ? 0x8000 : 0;
  return FromBits({significand, static_cast<uint16_t>(sign | (b[0] + BiasShift))});
}

Real48 ExtendedToReal48(Ext x) {
  ExtendedBits bits = BitsOf(x);
  int exponent = bits.signAndExponent & 0x7FFF;
  bool negative = bits.signAndExponent & 0x8000;
  // 1. Below 2^-128, zeros and subnormals included: +0, sign dropped.
  if (exponent < 1 + BiasShift) return Real48{};
  // 2. 2^127 and above, infinities and NaNs: too large for the type.
  if (exponent > 255 + BiasShift)
    ErrorStop(205, CallerLocation(__builtin_return_address(0)));
  // 3. Keep the top 40 bits; the 41st bit rounds, ties away from zero.
  int e = exponent - BiasShift;
  uint64_t kept = bits.significand >> 24;
  if (bits.significand & (uint64_t(1) << 23)) kept++;
  // 4. A carry out of 40 bits makes the significand 1 and raises e.
  if (kept >> 40) {
    kept >>= 1;
    if (++e == 256) ErrorStop(205, CallerLocation(__builtin_return_address(0)));
  }
  // 5. Exponent, the 39 fraction bits least significant first, the sign.
  Real48 r;
  r.bytes[0] = static_cast<uint8_t>(e);
  for (int i = 1; i <= 5; i++) r.bytes[i] = static_cast<uint8_t>(kept >> (8 * (i - 1)));
  r.bytes[5] = static_cast<uint8_t>((r.bytes[5] & 0x7F) | (negative ? 0x80 : 0));
  return r;
}

int32_t RoundToInt32(Ext x) {
  // 1. The nearest integer, ties to even, by the arithmetic's own rounding.
  long double n = __builtin_rintl(x.v);
  // 2. Outside the signed 32-bit range the conversion is invalid.
  if (!(n >= -2147483648.0L && n <= 2147483647.0L))
    ErrorStop(207, CallerLocation(__builtin_return_address(0)));
  return static_cast<int32_t>(n);
}
