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
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "runtime/numbers/arithmetic.h"

namespace mnk::numbers {

// Aligned to two bytes: the compiler then moves a Real48 held in a register
// to memory and back in 16-bit pieces rather than single bytes, and the
// widening's 16-bit loads meet stores of their own size or larger.
struct alignas(2) Real48 {
  std::array<uint8_t, 6> bytes{};
  friend bool operator==(const Real48&, const Real48&) = default;
};

// The six bytes in the low 48 bits of an integer, byte 0 lowest.
inline uint64_t Real48Raw(Real48 r) {
  // Three 16-bit loads, never one wide load over narrower stores; from a
  // register the compiler takes the bits as they are.
  uint16_t w0, w1, w2;
  std::memcpy(&w0, r.bytes.data(), 2);
  std::memcpy(&w1, r.bytes.data() + 2, 2);
  std::memcpy(&w2, r.bytes.data() + 4, 2);
  return w0 | uint64_t(w1) << 16 | uint64_t(w2) << 32;
}

// The Real48 of six bytes in the low 48 bits of an integer; the bytes travel
// in a register, which keeps the store from being split into single bytes.
inline Real48 Real48FromRaw(uint64_t raw) {
  Real48 r;
  std::memcpy(r.bytes.data(), &raw, 6);
  return r;
}

// Exact widening: a zero exponent byte gives +0 whatever the other bytes hold.
inline Ext Real48ToExtended(Real48 r) {
  // In integer code the fields are simply placed. On the x87, every Real48
  // is exactly a double (40 significant bits, exponents well
  // inside the double's range), so the double's bits are built in an integer
  // register and loaded: one 8-byte store and one 8-byte load of the same
  // address, which store forwarding serves, where assembling the ten bytes of
  // an extended value in memory would stall the load. Loading a normal double
  // is exact and raises no flag.
  uint64_t raw = Real48Raw(r);
#if MNK_SOFT_EXTENDED
  return Ext{SoftWidenReal48(raw)};
#else
  uint64_t exponent = Real48Exponent(raw);
  uint64_t sign = raw >> Real48SignPosition;  // the top bit of the six bytes
  uint64_t fraction = Real48Fraction(raw);
  // The exponent rebiased for the double; the fraction bits go to its top.
  uint64_t bits = sign << 63 | (exponent + (DoubleBias - Real48Bias)) << DoubleFractionBits |
                  fraction << (DoubleFractionBits - Real48FractionBits);
  if (exponent == 0) bits = 0;
  return Ext{static_cast<long double>(std::bit_cast<double>(bits))};
#endif
}

// The six bytes of the Real48 that the value of `bits` rounds to, in the
// low 48 bits, byte 0 lowest, into `raw`; false, and `raw` of no use, when
// it is too large for the type (2^127 - 2^86 and above, infinities, NaNs).
// The one statement of the rounding: every conversion below takes it.
[[gnu::always_inline]] inline bool RoundToReal48Bits(ExtendedBits bits, uint64_t& raw) {
  int field = bits.Field();
  // 1. Flush.
  if (field < 1 + Real48ToExtendedBias) {
    raw = 0;
    return true;
  }
  // 2. Round.
  uint64_t kept = ((bits.significand >> (Real48FractionShift - 1)) + 1) >> 1;
  uint64_t e = uint64_t(field - Real48ToExtendedBias) + (kept >> Real48SignificantBits);
  // 4. Pack (a too large e spoils only the bits that are then of no use).
  raw = PackReal48(e & 0xFF, kept & Real48FractionMask, bits.Negative());
  // 3. Range: infinities and NaNs have the top field, so they end here too.
  return e <= 255;
}

// The same six bytes; from 2^127 - 2^86 on it stops with 205 at its call site.
[[gnu::noinline]] uint64_t Real48BitsOf(Ext x);

// Rounds to 40 bits, ties away from zero on the 41st bit; magnitudes below
// 2^-128 (and -0) become six zero bytes; from 2^127 - 2^86 on it stops with
// 205 at the caller. Always inlined, so that the stop's location, the
// return address of Real48BitsOf, lies in the caller.
[[gnu::always_inline]] inline Real48 ExtendedToReal48(Ext x) {
  return Real48FromRaw(Real48BitsOf(x));
}

// The same rounding without the stop: nothing when x is too large for the
// type (2^127 - 2^86 and above, infinities, NaNs). For figures that must
// never end the run.
std::optional<Real48> MaskedExtendedToReal48(Ext x);

// To the nearest integer, ties to even; a result outside the signed 32-bit
// range stops with 207 at the caller.
[[gnu::noinline]] int32_t RoundToInt32(Ext x);

}  // namespace mnk::numbers
