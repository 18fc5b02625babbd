// The two number formats, their fields and constants, and the fault flags:
// what every part of the number library shares.
//
// Extended, 80 bits: a sign bit, a 15-bit exponent field biased by 16383
// and a 64-bit significand whose top bit is the explicit integer bit. Field
// 0 holds zeros and subnormals, which weigh as field 1 does; field 0x7FFF
// holds infinities and NaNs.
//
// Real48, six bytes, held here in the low 48 bits of an integer, byte 0
// lowest: the exponent byte biased by 129 (0: the value is zero), then a
// 39-bit fraction below a hidden leading 1, then the sign in bit 47.
#pragma once
#include <cstdint>

namespace mnk::numbers {

// 128-bit unsigned integers: a compiler extension, named once here.
__extension__ typedef unsigned __int128 Uint128;

// The fault flags, with the bit values of the x87 status word.
constexpr unsigned FpInvalid = 0x01, FpZeroDivide = 0x04, FpOverflow = 0x08, FpUnderflow = 0x10,
                   FpInexact = 0x20;
constexpr unsigned FpStopMask = FpInvalid | FpZeroDivide | FpOverflow;

// The extended format.
constexpr int ExtendedBias = 16383;
constexpr int ExtendedSignificandBits = 64;
constexpr int ExtendedMaxField = 0x7FFF;  // infinities and NaNs
constexpr int ExtendedSignPosition = 15;  // in signAndExponent
constexpr uint16_t ExtendedSignBit = 1 << ExtendedSignPosition;
constexpr uint64_t IntegerBit = uint64_t(1) << (ExtendedSignificandBits - 1);
// A finite value is significand * 2^(field - ExtendedLowestBitBias).
constexpr int ExtendedLowestBitBias = ExtendedBias + ExtendedSignificandBits - 1;

// The bit fields of an extended value, as the conversions see them.
struct ExtendedBits {
  uint64_t significand;  // explicit integer bit at the top
  uint16_t signAndExponent;

  constexpr bool Negative() const { return signAndExponent & ExtendedSignBit; }
  constexpr int Field() const { return signAndExponent & ExtendedMaxField; }
  // The exponent of the integer bit, for a normal value.
  constexpr int Exponent() const { return Field() - ExtendedBias; }
};

constexpr uint16_t SignAndField(bool negative, int field) {
  return static_cast<uint16_t>((negative ? ExtendedSignBit : 0) | field);
}

// The exponent of a significand's lowest bit in a value of this field
// (field 0 weighs as field 1), and the field back from it.
constexpr int LowestBitExponent(int field) {
  return (field == 0 ? 1 : field) - ExtendedLowestBitBias;
}
constexpr int FieldOf(int lowestBitExponent) { return lowestBitExponent + ExtendedLowestBitBias; }

// The one unpacked form of an extended value: a finite one is
// significand * 2^exponent, with its sign. Built by Unpack from the bits,
// or directly as {significand, exponent} for a positive finite value.
enum class ExtendedKind : uint8_t { Zero, Finite, Infinite, NaN, Unsupported };
// Sixteen bytes, so that it travels in two registers.
struct Unpacked {
  uint64_t significand;
  int exponent;  // of the significand's lowest bit
  bool negative = false;
  ExtendedKind kind = ExtendedKind::Finite;
};
static_assert(sizeof(Unpacked) == 16);

// An unnormal (a nonzero field with the integer bit clear) and a pseudo-NaN
// or pseudo-infinity (field 0x7FFF, integer bit clear) are unsupported.
constexpr Unpacked Unpack(ExtendedBits x) {
  bool negative = x.Negative();
  int field = x.Field();
  uint64_t m = x.significand;
  int exponent = LowestBitExponent(field);
  ExtendedKind kind = ExtendedKind::Finite;
  if (field == ExtendedMaxField)
    kind = !(m & IntegerBit) ? ExtendedKind::Unsupported
           : m == IntegerBit ? ExtendedKind::Infinite
                             : ExtendedKind::NaN;
  else if (field == 0)
    kind = m ? ExtendedKind::Finite : ExtendedKind::Zero;
  else if (!(m & IntegerBit))
    kind = ExtendedKind::Unsupported;
  return {m, exponent, negative, kind};
}

// The bits of a finite normal value (its integer bit set, its field in range).
constexpr ExtendedBits Pack(Unpacked v) {
  return {v.significand, SignAndField(v.negative, FieldOf(v.exponent))};
}

// A nonzero integer, exactly: its top bit moved to the integer bit.
constexpr Unpacked UnpackedInteger(uint64_t n) {
  int zeros = __builtin_clzll(n);
  return {n << zeros, -zeros};
}

// Whether `kept` rounds up to nearest, ties to even, when the bits dropped
// below it are `rest`, left-aligned (any further nonzero bit ORed into the
// lowest bit of `rest`, so that it is above a tie).
constexpr bool RoundsUpHalfEven(uint64_t kept, uint64_t rest) {
  constexpr uint64_t Half = uint64_t(1) << 63;
  return rest > Half || (rest == Half && (kept & 1));
}

// The Real48 format, on its six bytes in the low bits of an integer.
constexpr int Real48Bias = 129;
constexpr int Real48FractionBits = 39;
constexpr int Real48SignificantBits = Real48FractionBits + 1;  // with the hidden 1
constexpr int Real48SignPosition = 47;
constexpr uint64_t Real48FractionMask = (uint64_t(1) << Real48FractionBits) - 1;
constexpr uint64_t Real48HiddenBit = uint64_t(1) << Real48FractionBits;
// A Real48 exponent byte plus this is the extended field of the same value.
constexpr int Real48ToExtendedBias = ExtendedBias - Real48Bias;
// The fraction's place in the extended significand, below its integer bit.
constexpr int Real48FractionShift = ExtendedSignificandBits - 1 - Real48FractionBits;

constexpr uint64_t Real48Exponent(uint64_t raw) { return raw & 0xFF; }
constexpr uint64_t Real48Fraction(uint64_t raw) { return raw >> 8 & Real48FractionMask; }
constexpr bool Real48Negative(uint64_t raw) { return raw >> Real48SignPosition & 1; }
constexpr uint64_t Real48Significand(uint64_t raw) { return Real48Fraction(raw) | Real48HiddenBit; }
constexpr uint64_t PackReal48(uint64_t exponent, uint64_t fraction, bool negative) {
  return exponent | fraction << 8 | uint64_t(negative) << Real48SignPosition;
}

// The double, through which the x87 build widens a Real48.
constexpr int DoubleBias = 1023;
constexpr int DoubleFractionBits = 52;

}  // namespace mnk::numbers
