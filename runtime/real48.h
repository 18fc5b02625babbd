// Real48: the six-byte floating type of every stored number.
//
//   byte 0      exponent, biased by 129; 0 means the value is zero
//   bytes 1..5  39-bit fraction below a hidden leading 1, least significant
//               byte first; bit 7 of byte 5 is the sign
//
// 40 significant bits, magnitudes from 2^-128 to (2 - 2^-39) * 2^126; no
// negative zero, no subnormals, infinities or NaNs.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/arithmetic.h"

struct Real48 {
  std::array<uint8_t, 6> bytes{};
  friend bool operator==(const Real48&, const Real48&) = default;
};

// Exact widening: a zero exponent byte gives +0 whatever the other bytes hold.
Ext Real48ToExtended(Real48 r);

// Rounds to 40 bits, ties away from zero on the 41st bit; magnitudes below
// 2^-128 (and -0) become six zero bytes; from 2^127 - 2^86 on it stops with
// 205 at the caller.
[[gnu::noinline]] Real48 ExtendedToReal48(Ext x);

// To the nearest integer, ties to even; a result outside the signed 32-bit
// range stops with 207 at the caller.
[[gnu::noinline]] int32_t RoundToInt32(Ext x);

// The bit fields of an extended value, as the conversions see them.
struct ExtendedBits {
  uint64_t significand;  // explicit integer bit at the top
  uint16_t signAndExponent;
};
ExtendedBits BitsOf(Ext x);
Ext FromBits(ExtendedBits bits);
