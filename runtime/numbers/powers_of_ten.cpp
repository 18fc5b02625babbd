// Multiplication by a power of ten in extended precision.
//
// Rounding contract: v * 10^e is built from a table of ten exact small powers
// and ten rounded large ones, and each multiplication or division below is
// one extended operation rounded to nearest, ties to even, in the order the
// steps give. The result is therefore not always the correctly rounded
// v * 10^e; it is the same value on every run, for reading and for writing.
// Steps:
// 1. Largest: beyond 4096 the largest factor is applied on its own first;
// 2. None: an exponent of 0 leaves v as it is;
// 3. Exact part: the factor starts as the exact 10^(|e| mod 8);
// 4. Rounded factors: one rounded factor per set bit of |e| / 8, the
//    smallest first;
// 5. Apply: v times the factor, or over it, one rounding more.
#include "runtime/numbers/powers_of_ten.h"

#include "runtime/numbers/wide_division.h"

namespace mnk::numbers {

#if MNK_SOFT_EXTENDED
#define MNK_POWER(significand, exponent) \
  Ext { Pack({significand, exponent}) }
#define MNK_EXACT(n) \
  Ext { Pack(UnpackedInteger(n)) }
#else
namespace {
// 2^e, exact, worked out when the program is compiled.
constexpr long double TwoTo(int e) {
  long double r = 1;
  for (; e > 0; e--) r *= 2;
  for (; e < 0; e++) r /= 2;
  return r;
}
}  // namespace
#define MNK_POWER(significand, exponent) \
  Ext { static_cast<long double>(significand) * TwoTo(exponent) }
#define MNK_EXACT(n) \
  Ext { n##.0L }
#endif

constinit const PowersOfTenTable PowersOfTen = {
    {MNK_EXACT(1), MNK_EXACT(10), MNK_EXACT(100), MNK_EXACT(1000), MNK_EXACT(10000),
     MNK_EXACT(100000), MNK_EXACT(1000000), MNK_EXACT(10000000)},
    {
        // Nearest extended values to 10^(8 * 2^k), ties to even; printed by
        // tools/exact_number_model.py from exact integers.
        MNK_POWER(0xBEBC200000000000, -37),     // T(8), exact
        MNK_POWER(0x8E1BC9BF04000000, -10),     // T(16), exact
        MNK_POWER(0x9DC5ADA82B70B59E, +43),     // T(32)
        MNK_POWER(0xC2781F49FFCFA6D5, +149),    // T(64)
        MNK_POWER(0x93BA47C980E98CE0, +362),    // T(128)
        MNK_POWER(0xAA7EEBFB9DF9DE8E, +787),    // T(256)
        MNK_POWER(0xE319A0AEA60E91C7, +1637),   // T(512)
        MNK_POWER(0xC976758681750C17, +3338),   // T(1024)
        MNK_POWER(0x9E8B3B5DC53D5DE5, +6740),   // T(2048)
        MNK_POWER(0xC46052028A20979B, +13543),  // T(4096)
    },
};

Ext ScaleByPowerOfTen(Ext v, int16_t e16) {
  int e = e16;
  // 1. Largest. Callers stay within +-8191, where this happens at most
  //    once; the loop only keeps wilder exponents inside the table.
  while (e > 4096) {
    v = MaskedMultiply(v, PowersOfTen.big[9]);
    e -= 4096;
  }
  while (e < -4096) {
    v = MaskedDivide(v, PowersOfTen.big[9]);
    e += 4096;
  }
  // 2. None.
  if (e == 0) return v;
  // 3. Exact part, below 10^8.
  unsigned magnitude = e < 0 ? unsigned(-e) : unsigned(e);
  Ext p = PowersOfTen.small[magnitude % 8];
  // 4. Rounded factors.
  unsigned bits = magnitude / 8;
  for (int k = 0; bits != 0; k++, bits >>= 1)
    if (bits & 1) p = MaskedMultiply(p, PowersOfTen.big[k]);
  // 5. Apply.
  return e > 0 ? MaskedMultiply(v, p) : MaskedDivide(v, p);
}

// The integer form. An extended multiplication or division of normal operands
// whose result stays normal gives the exact result rounded to 64 bits, ties
// to even. Here the exact result is at hand: a 64 x 64-bit product is exact
// in 128 bits, and a quotient is exact as 64 bits with its remainder. So
// rounding it the same way gives the same bits. These are the integer
// operations' MultiplyFinite and DivideFinite cut down to normal operands
// and results: no subnormal or overflow path, one division instead of two,
// which keeps number reading and writing about twice as fast. The factors
// are those of steps Exact part and Rounded factors, built with the same
// rounded products (a table, made at compile time by the very
// multiplication used at run time). Results are within 10^-64 .. 2^64 *
// 10^63 of 1 for the callers' operands, far inside the normal range: no
// overflow, no underflow, so nothing else can differ.
namespace {
// kept, with the dropped bits left-aligned in `rest`, rounded; a carry out
// of 64 bits leaves 2^63 and raises the exponent.
constexpr Unpacked Rounded(uint64_t kept, uint64_t rest, int exponent) {
  if (RoundsUpHalfEven(kept, rest) && ++kept == 0) return {IntegerBit, exponent + 1};
  return {kept, exponent};
}

constexpr Unpacked MultiplyRounded(Unpacked a, Unpacked b) {
  Uint128 p = static_cast<Uint128>(a.significand) * b.significand;
  int shift = (p >> 127) ? 64 : 63;  // p >= 2^126: 64 bits from the top one
  return Rounded(static_cast<uint64_t>(p >> shift), static_cast<uint64_t>(p) << (64 - shift),
                 a.exponent + b.exponent + shift);
}

Unpacked DivideRounded(Unpacked a, Unpacked b) {
  // a * 2^s / b with s = 64 or 63, so that the quotient has exactly 64 bits
  // (both significands lie in [2^63, 2^64)), and the dividend's high half
  // stays below the divisor.
  uint64_t high = a.significand, low = 0;
  int s = 64;
  if (a.significand >= b.significand) high = a.significand >> 1, low = a.significand << 63, s = 63;
  uint64_t r;
  uint64_t q = DivideWide(high, low, b.significand, r);
  // The remainder against half the divisor: above, a tie, or below.
  uint64_t rest = r > b.significand - r    ? IntegerBit + 1
                  : r == b.significand - r ? IntegerBit
                                           : r != 0;
  return Rounded(q, rest, a.exponent - b.exponent - s);
}

// The same constants as PowersOfTen.big[0..2]; the tests hold them equal.
constexpr Unpacked T8{0xBEBC200000000000, -37}, T16{0x8E1BC9BF04000000, -10},
    T32{0x9DC5ADA82B70B59E, 43};

struct FactorTable {
  Unpacked p[FieldScaleLimit + 1];
};

// Steps Exact part and Rounded factors for n = 0 .. 63: 10^(n mod 8), then
// T(8), T(16), T(32) for the set bits of n / 8, smallest first, each
// product rounded.
constexpr FactorTable Factors = [] {
  FactorTable t{};
  constexpr uint64_t small[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  const Unpacked big[3] = {T8, T16, T32};
  for (int n = 0; n <= FieldScaleLimit; n++) {
    Unpacked p = UnpackedInteger(small[n % 8]);
    for (int k = 0; k < 3; k++)
      if ((n / 8) >> k & 1) p = MultiplyRounded(p, big[k]);
    t.p[n] = p;
  }
  return t;
}();
}  // namespace

Unpacked ScaleFactor(int n) { return Factors.p[n]; }

Unpacked ScaleFields(Unpacked v, int e) {
  if (e == 0) return v;  // step None
  return e > 0 ? MultiplyRounded(v, Factors.p[e]) : DivideRounded(v, Factors.p[-e]);
}

}  // namespace mnk::numbers
