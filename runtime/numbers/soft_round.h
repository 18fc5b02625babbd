// Shared by the integer operations: the fields of an operand, the NaN rules
// and the one rounding of an exact result.
#pragma once
#include <cstdint>

#include "runtime/numbers/soft_extended.h"

namespace soft {
constexpr uint64_t TopBit = uint64_t(1) << 63;
constexpr int ExponentBias = 16383;
constexpr int MaxExponentField = 0x7FFF;
// A significand's value is significand * 2^(field - SignificandBias), the
// subnormals' field taken as 1.
constexpr int SignificandBias = ExponentBias + 63;
constexpr ExtendedBits Indefinite{uint64_t(3) << 62, 0xFFFF};  // the default NaN

enum class Kind { Zero, Finite, Infinite, NaN, Unsupported };

struct Operand {
  Kind kind;
  bool negative;
  int exponent;  // the field, 1 for subnormals
  uint64_t significand;
};

Operand Unpack(ExtendedBits x);

inline ExtendedBits Signed(bool negative, ExtendedBits x) {
  return {x.significand, static_cast<uint16_t>((negative ? 0x8000 : 0) | x.signAndExponent)};
}
inline ExtendedBits Zero(bool negative) { return Signed(negative, {0, 0}); }
inline ExtendedBits Infinity(bool negative) { return Signed(negative, {TopBit, 0x7FFF}); }

// The NaN result of an operation with a NaN or an unsupported operand:
// FpInvalid for a signalling NaN or an unsupported operand; the quiet form
// of the NaN with the larger significand, or of the only one.
ExtendedBits NaNResult(const Operand& a, const Operand& b, ExtendedBits x, ExtendedBits y,
                       unsigned& flags);

// The exact value significand * 2^scale, plus a little more when `sticky`
// (a non-zero part below the significand's last bit), rounded to nearest,
// ties to even, into the format: subnormal below 2^-16382, an infinity with
// FpOverflow above the range, FpUnderflow for a tiny inexact result and
// FpInexact for any inexact one. The significand must not be 0.
ExtendedBits RoundToFormat(bool negative, unsigned __int128 significand, int scale, bool sticky,
                           unsigned& flags);
}  // namespace soft
