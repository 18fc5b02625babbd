// The extended operations in integer code, on the bit fields alone.
//
// Each takes canonical encodings (zeros, subnormals with exponent field 0 and
// the integer bit clear, normals with it set, infinities, NaNs; an exponent
// field of 0 with the integer bit set counts as the subnormal exponent)
// and gives the bits the x87 gives with rounding to nearest and 64-bit
// precision, every exception masked; the raised flags (FpInvalid,
// FpZeroDivide, FpOverflow, FpUnderflow, FpInexact) are ORed into `flags`.
// An unnormal operand (a non-zero exponent field with the integer bit clear)
// is an invalid operand, as on the x87.
#pragma once
#include <cstdint>

#include "runtime/numbers/number_formats.h"

namespace mnk::numbers {

ExtendedBits SoftAdd(ExtendedBits a, ExtendedBits b, unsigned& flags);
ExtendedBits SoftSubtract(ExtendedBits a, ExtendedBits b, unsigned& flags);
ExtendedBits SoftMultiply(ExtendedBits a, ExtendedBits b, unsigned& flags);
ExtendedBits SoftDivide(ExtendedBits a, ExtendedBits b, unsigned& flags);

// To an integer, ties to even, as frndint does.
ExtendedBits SoftRoundToInteger(ExtendedBits x, unsigned& flags);
// To int64 rounded to nearest, ties to even, as fistp does: an infinity, a
// NaN or a value outside the range gives INT64_MIN with FpInvalid.
int64_t SoftStoreInteger(ExtendedBits x, unsigned& flags);
// Exact.
ExtendedBits SoftFromUint64(uint64_t n);

// The exact widening of a Real48 (its six bytes in the low 48 bits, byte 0
// lowest): the hidden 1 and the fraction at the top of the significand, the
// exponent rebiased; a zero exponent byte gives +0.
inline ExtendedBits SoftWidenReal48(uint64_t raw) {
  if (Real48Exponent(raw) == 0) return {0, 0};
  return {IntegerBit | Real48Fraction(raw) << Real48FractionShift,
          SignAndField(Real48Negative(raw), int(Real48Exponent(raw)) + Real48ToExtendedBias)};
}

}  // namespace mnk::numbers
