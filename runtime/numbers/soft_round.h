// Shared by the integer operations: the NaN rules and the one rounding of an
// exact result.
//
// Rounding contract of RoundToFormat: an exact result, given as a 128-bit
// significand, a power of two and a sticky bit for anything below, is
// rounded once to 64 significant bits, to nearest, ties to even, the way the
// x87 rounds with 64-bit precision. Its steps:
// 1. Normalize: the top bit to bit 127;
// 2. Tiny: the result is tiny when it would still lie below 2^-16382
//    rounded with an unbounded exponent; decided before Subnormal's shift;
// 3. Subnormal: below the smallest normal exponent, shift right into the
//    subnormal position first, so that the subnormal itself is rounded;
// 4. Round on the low 64 bits and the sticky bit; a carry out of the 64
//    bits raises the exponent (a subnormal may so become the smallest
//    normal);
// 5. Overflow: beyond the largest exponent the result is an infinity; else
//    tiny and inexact raises underflow.
#pragma once
#include <cassert>
#include <cstdint>

#include "runtime/numbers/number_formats.h"
#include "runtime/numbers/soft_extended.h"

namespace mnk::numbers {

namespace soft {
using Kind = ExtendedKind;
constexpr ExtendedBits Indefinite{uint64_t(3) << 62, 0xFFFF};  // the default NaN

constexpr ExtendedBits Signed(bool negative, ExtendedBits x) {
  return {x.significand, static_cast<uint16_t>(SignAndField(negative, 0) | x.signAndExponent)};
}
constexpr ExtendedBits Zero(bool negative) { return Signed(negative, {0, 0}); }
constexpr ExtendedBits Infinity(bool negative) {
  return {IntegerBit, SignAndField(negative, ExtendedMaxField)};
}

// The NaN result of an operation with a NaN or an unsupported operand:
// FpInvalid for a signalling NaN or an unsupported operand; the quiet form
// of the NaN with the larger significand, or of the only one.
ExtendedBits NaNResult(const Unpacked& a, const Unpacked& b, ExtendedBits x, ExtendedBits y,
                       unsigned& flags);

constexpr int LeadingZeros(Uint128 x) {
  uint64_t high = static_cast<uint64_t>(x >> 64);
  return high ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<uint64_t>(x));
}

// x >> n, every bit shifted out noted in `sticky`.
constexpr Uint128 ShiftRightSticky(Uint128 x, int n, bool& sticky) {
  if (n <= 0) return x;
  if (n >= 128) {
    sticky |= x != 0;
    return 0;
  }
  sticky |= (x << (128 - n)) != 0;
  return x >> n;
}

// Whether the low 64 bits and the sticky bit round the high 64 bits up.
constexpr bool RoundsUp(Uint128 x, bool sticky) {
  return RoundsUpHalfEven(static_cast<uint64_t>(x >> 64), static_cast<uint64_t>(x) | sticky);
}

// The exact value significand * 2^scale, plus a little more when `sticky`
// (a non-zero part below the significand's last bit), rounded to nearest,
// ties to even, into the format: subnormal below 2^-16382, an infinity with
// FpOverflow above the range, FpUnderflow for a tiny inexact result and
// FpInexact for any inexact one. The significand is not 0.
constexpr ExtendedBits RoundToFormat(bool negative, Uint128 significand, int scale, bool sticky,
                                     unsigned& flags) {
  assert(significand != 0);
  // 1. Normalize: the value lies in [2^(scale+127), 2^(scale+128)), its
  //    high 64 bits' lowest one weighing 2^(scale+64).
  int zeros = LeadingZeros(significand);
  significand <<= zeros;
  scale -= zeros;
  int field = FieldOf(scale + 64);
  // 2. Tiny: with an unbounded exponent, would the rounded result still be
  //    below 2^-16382?
  bool tiny = field < 0 || (field == 0 && !(~static_cast<uint64_t>(significand >> 64) == 0 &&
                                            RoundsUp(significand, sticky)));
  // 3. Subnormal: into the subnormal position, the field then being 0.
  if (field < 1) {
    significand = ShiftRightSticky(significand, 1 - field, sticky);
    field = 0;
  }
  // 4. Round; a carry out of 64 bits makes 2^64, one exponent up.
  bool inexact = static_cast<uint64_t>(significand) != 0 || sticky;
  uint64_t kept = static_cast<uint64_t>(significand >> 64);
  if (RoundsUp(significand, sticky) && ++kept == 0) kept = IntegerBit, field++;
  // A subnormal that reached the integer bit is the smallest normal.
  if (field == 0 && (kept & IntegerBit)) field = 1;
  // 5. Overflow.
  if (field >= ExtendedMaxField) {
    flags |= FpOverflow | FpInexact;
    return Infinity(negative);
  }
  if (inexact) flags |= FpInexact | (tiny ? FpUnderflow : 0);
  return Signed(negative, {kept, static_cast<uint16_t>(field)});
}

}  // namespace soft

}  // namespace mnk::numbers
