// Multiplication by a power of ten in extended precision.
//
// Rounding contract: v * 10^e is built from a table of ten exact small powers
// and ten rounded large ones, and each multiplication or division below is
// one extended operation rounded to nearest, ties to even, in the order the
// steps give. The result is therefore not always the correctly rounded
// v * 10^e; it is the same value on every run, for reading and for writing.
#include "runtime/numbers/powers_of_ten.h"

const PowersOfTenTable PowersOfTen = {
    {1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L, 100000.0L, 1000000.0L, 10000000.0L},
    {
        // Nearest extended values to 10^(8 * 2^k), ties to even; printed by
        // tools/exact_number_model.py from exact integers.
        0xBEBC200000000000p-37L,     // T(8), exact
        0x8E1BC9BF04000000p-10L,     // T(16), exact
        0x9DC5ADA82B70B59Ep+43L,     // T(32)
        0xC2781F49FFCFA6D5p+149L,    // T(64)
        0x93BA47C980E98CE0p+362L,    // T(128)
        0xAA7EEBFB9DF9DE8Ep+787L,    // T(256)
        0xE319A0AEA60E91C7p+1637L,   // T(512)
        0xC976758681750C17p+3338L,   // T(1024)
        0x9E8B3B5DC53D5DE5p+6740L,   // T(2048)
        0xC46052028A20979Bp+13543L,  // T(4096)
    },
};

long double ScaleByPowerOfTen(long double v, int16_t e16) {
  int e = e16;
  // 1. Beyond 4096 the largest factor is applied on its own first. Callers
  //    stay within +-8191, where this happens at most once; the loop only
  //    keeps wilder exponents inside the table.
  while (e > 4096) {
    v = v * PowersOfTen.big[9];
    e -= 4096;
  }
  while (e < -4096) {
    v = v / PowersOfTen.big[9];
    e += 4096;
  }
  // 2. Nothing left to scale by.
  if (e == 0) return v;
  // 3. The exact part below 10^8.
  unsigned magnitude = e < 0 ? unsigned(-e) : unsigned(e);
  long double p = PowersOfTen.small[magnitude % 8];
  // 4. One rounded factor per set bit of |e| / 8, the smallest first.
  unsigned bits = magnitude / 8;
  for (int k = 0; bits != 0; k++, bits >>= 1)
    if (bits & 1) p = p * PowersOfTen.big[k];
  // 5. One rounding more.
  return e > 0 ? v * p : v / p;
}

// The integer form. An x87 multiplication or division of normal operands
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
  // (both significands lie in [2^63, 2^64)), and divq's high half stays
  // below the divisor.
  uint64_t high = a.significand, low = 0;
  int s = 64;
  if (a.significand >= b.significand) high = a.significand >> 1, low = a.significand << 63, s = 63;
  uint64_t q, r;
  asm("divq %4" : "=a"(q), "=d"(r) : "a"(low), "d"(high), "rm"(b.significand) : "cc");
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
