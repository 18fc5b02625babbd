// Rounding contract: an exact result, given as a 128-bit significand, a
// power of two and a sticky bit for anything below, is rounded once to 64
// significant bits, to nearest, ties to even, the way the x87 rounds with
// 64-bit precision:
// 1. normalize so that the top bit is bit 127;
// 2. below the smallest normal exponent, shift right into the subnormal
//    position first, so that the subnormal itself is rounded;
// 3. round on the low 64 bits and the sticky bit; a carry out of the 64 bits
//    raises the exponent (a subnormal may so become the smallest normal);
// 4. beyond the largest exponent the result is an infinity (overflow);
// 5. the result is tiny when it would still lie below 2^-16382 rounded with
//    an unbounded exponent; tiny and inexact raises underflow.
#include "runtime/numbers/soft_round.h"

namespace soft {
namespace {
using U128 = unsigned __int128;

int LeadingZeros(U128 x) {
  uint64_t high = static_cast<uint64_t>(x >> 64);
  return high ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<uint64_t>(x));
}

// x >> n, every bit shifted out noted in `sticky`.
U128 ShiftRightSticky(U128 x, int n, bool& sticky) {
  if (n <= 0) return x;
  if (n >= 128) {
    sticky |= x != 0;
    return 0;
  }
  sticky |= (x << (128 - n)) != 0;
  return x >> n;
}

// Whether the low 64 bits and the sticky bit round the high 64 bits up.
bool RoundsUp(U128 x, bool sticky) {
  uint64_t kept = static_cast<uint64_t>(x >> 64), rest = static_cast<uint64_t>(x);
  if (rest != TopBit) return rest > TopBit;
  return sticky || (kept & 1);
}
}  // namespace

Operand Unpack(ExtendedBits x) {
  bool negative = x.signAndExponent & 0x8000;
  int field = x.signAndExponent & 0x7FFF;
  uint64_t m = x.significand;
  if (field == MaxExponentField) {
    if (!(m & TopBit)) return {Kind::Unsupported, negative, field, m};
    return {m == TopBit ? Kind::Infinite : Kind::NaN, negative, field, m};
  }
  if (field == 0) return {m ? Kind::Finite : Kind::Zero, negative, 1, m};
  if (!(m & TopBit)) return {Kind::Unsupported, negative, field, m};
  return {Kind::Finite, negative, field, m};
}

ExtendedBits NaNResult(const Operand& a, const Operand& b, ExtendedBits x, ExtendedBits y,
                       unsigned& flags) {
  constexpr uint64_t Quiet = uint64_t(1) << 62;
  if (a.kind == Kind::Unsupported || b.kind == Kind::Unsupported) {
    flags |= FpInvalid;
    return Indefinite;
  }
  bool aNaN = a.kind == Kind::NaN, bNaN = b.kind == Kind::NaN;
  bool aQuiet = a.significand & Quiet, bQuiet = b.significand & Quiet;
  if ((aNaN && !aQuiet) || (bNaN && !bQuiet)) flags |= FpInvalid;
  ExtendedBits pick = aNaN ? x : y;
  if (aNaN && bNaN) {
    // A quiet NaN over a signalling one; else the larger significand, and
    // on a tie the positive one.
    if (aQuiet != bQuiet)
      pick = aQuiet ? x : y;
    else if (b.significand > a.significand || (b.significand == a.significand && !b.negative))
      pick = y;
  }
  return {pick.significand | Quiet, pick.signAndExponent};
}

ExtendedBits RoundToFormat(bool negative, U128 significand, int scale, bool sticky,
                           unsigned& flags) {
  // 1. The top bit at bit 127: the value lies in [2^(scale+127), 2^(scale+128)).
  int zeros = LeadingZeros(significand);
  significand <<= zeros;
  scale -= zeros;
  int field = scale + 127 + ExponentBias;
  // 5, decided before the shift: with an unbounded exponent, would the
  //    rounded result still be below 2^-16382?
  bool tiny = field < 0 || (field == 0 && !(~static_cast<uint64_t>(significand >> 64) == 0 &&
                                            RoundsUp(significand, sticky)));
  // 2. Into the subnormal position, the field then being 0.
  if (field < 1) {
    significand = ShiftRightSticky(significand, 1 - field, sticky);
    field = 0;
  }
  // 3. Round; a carry out of 64 bits makes 2^64, one exponent up.
  bool inexact = static_cast<uint64_t>(significand) != 0 || sticky;
  uint64_t kept = static_cast<uint64_t>(significand >> 64);
  if (RoundsUp(significand, sticky) && ++kept == 0) kept = TopBit, field++;
  // A subnormal that reached the integer bit is the smallest normal.
  if (field == 0 && (kept & TopBit)) field = 1;
  // 4. Beyond the range.
  if (field >= MaxExponentField) {
    flags |= FpOverflow | FpInexact;
    return Infinity(negative);
  }
  if (inexact) flags |= FpInexact | (tiny ? FpUnderflow : 0);
  return Signed(negative, {kept, static_cast<uint16_t>(field)});
}
}  // namespace soft
