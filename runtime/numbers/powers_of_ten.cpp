// Multiplication by a power of ten in extended precision.
//
// Rounding contract: v * 10^e is built from a table of ten exact small powers
// and ten rounded large ones, and each multiplication or division below is
// one extended operation rounded to nearest, ties to even, in the order the
// steps give. The result is therefore not always the correctly rounded
// v * 10^e; it is the same value on every run, for reading and for writing.
#include "runtime/numbers/powers_of_ten.h"

#include "runtime/numbers/wide_division.h"

#if MNK_SOFT_EXTENDED
namespace {
// significand * 2^exponent as fields: the top bit's exponent is exponent + 63.
constexpr Ext Fields(uint64_t significand, int exponent) {
  return Ext{{significand, static_cast<uint16_t>(16383 + 63 + exponent)}};
}
constexpr Ext Integer(uint64_t n) { return Fields(n << __builtin_clzll(n), -__builtin_clzll(n)); }
}  // namespace
#define MNK_POWER(significand, exponent) Fields(significand, exponent)
#define MNK_EXACT(n) Integer(n)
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
  // 1. Beyond 4096 the largest factor is applied on its own first. Callers
  //    stay within +-8191, where this happens at most once; the loop only
  //    keeps wilder exponents inside the table.
  while (e > 4096) {
    v = MaskedMultiply(v, PowersOfTen.big[9]);
    e -= 4096;
  }
  while (e < -4096) {
    v = MaskedDivide(v, PowersOfTen.big[9]);
    e += 4096;
  }
  // 2. Nothing left to scale by.
  if (e == 0) return v;
  // 3. The exact part below 10^8.
  unsigned magnitude = e < 0 ? unsigned(-e) : unsigned(e);
  Ext p = PowersOfTen.small[magnitude % 8];
  // 4. One rounded factor per set bit of |e| / 8, the smallest first.
  unsigned bits = magnitude / 8;
  for (int k = 0; bits != 0; k++, bits >>= 1)
    if (bits & 1) p = MaskedMultiply(p, PowersOfTen.big[k]);
  // 5. One rounding more.
  return e > 0 ? MaskedMultiply(v, p) : MaskedDivide(v, p);
}

// The integer form. An extended multiplication or division of normal operands
// whose result stays normal gives the exact result rounded to 64 bits, ties
// to even. Here the exact result is at hand: a 64 x 64-bit product is exact
// in 128 bits, and a quotient is exact as 64 bits with its remainder. So
// rounding it the same way gives the same bits. The factors are those of
// steps 3 and 4, built with the same rounded products (a table, made at
// compile time by the very multiplication used at run time). Results are
// within 10^-64 .. 2^64 * 10^63 of 1 for the callers' operands, far inside
// the normal range: no overflow, no underflow, so nothing else can differ.
namespace {
constexpr uint64_t TopBit = uint64_t(1) << 63;

// kept, with the dropped bits left-aligned in `rest`, rounded to nearest,
// ties to even; a carry out of 64 bits leaves 2^63 and raises the exponent.
constexpr ExtendedFields RoundHalfEven(uint64_t kept, uint64_t rest, int exponent) {
  if (rest > TopBit || (rest == TopBit && (kept & 1))) {
    if (++kept == 0) return {TopBit, exponent + 1};
  }
  return {kept, exponent};
}

constexpr ExtendedFields MultiplyRounded(ExtendedFields a, ExtendedFields b) {
  unsigned __int128 p = static_cast<unsigned __int128>(a.significand) * b.significand;
  int shift = (p >> 127) ? 64 : 63;  // p >= 2^126: 64 bits from the top one
  return RoundHalfEven(static_cast<uint64_t>(p >> shift), static_cast<uint64_t>(p) << (64 - shift),
                       a.exponent + b.exponent + shift);
}

ExtendedFields DivideRounded(ExtendedFields a, ExtendedFields b) {
  // a * 2^s / b with s = 64 or 63, so that the quotient has exactly 64 bits
  // (both significands lie in [2^63, 2^64)), and the dividend's high half
  // stays below the divisor.
  uint64_t high = a.significand, low = 0;
  int s = 64;
  if (a.significand >= b.significand) high = a.significand >> 1, low = a.significand << 63, s = 63;
  uint64_t r;
  uint64_t q = DivideWide(high, low, b.significand, r);
  // The remainder against half the divisor: above, a tie, or below.
  uint64_t rest = r > b.significand - r ? TopBit + 1 : r == b.significand - r ? TopBit : r != 0;
  return RoundHalfEven(q, rest, a.exponent - b.exponent - s);
}

constexpr ExtendedFields Normalized(uint64_t n) {
  int zeros = __builtin_clzll(n);
  return {n << zeros, -zeros};
}

// The same constants as PowersOfTen.big[0..2]; the tests hold them equal.
constexpr ExtendedFields T8{0xBEBC200000000000, -37}, T16{0x8E1BC9BF04000000, -10},
    T32{0x9DC5ADA82B70B59E, 43};

struct FactorTable {
  ExtendedFields p[FieldScaleLimit + 1];
};

// Steps 3 and 4 for n = 0 .. 63: 10^(n mod 8), then T(8), T(16), T(32) for
// the set bits of n / 8, smallest first, each product rounded.
constexpr FactorTable Factors = [] {
  FactorTable t{};
  constexpr uint64_t small[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  const ExtendedFields big[3] = {T8, T16, T32};
  for (int n = 0; n <= FieldScaleLimit; n++) {
    ExtendedFields p = Normalized(small[n % 8]);
    for (int k = 0; k < 3; k++)
      if ((n / 8) >> k & 1) p = MultiplyRounded(p, big[k]);
    t.p[n] = p;
  }
  return t;
}();
}  // namespace

ExtendedFields ScaleFactor(int n) { return Factors.p[n]; }

ExtendedFields ScaleFields(ExtendedFields v, int e) {
  if (e == 0) return v;  // step 2
  return e > 0 ? MultiplyRounded(v, Factors.p[e]) : DivideRounded(v, Factors.p[-e]);
}
