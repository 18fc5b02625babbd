// Multiplication by a power of ten in extended precision.
//
// Rounding contract: v * 10^e is built from a table of ten exact small powers
// and ten rounded large ones, and each multiplication or division below is
// one extended operation rounded to nearest, ties to even, in the order the
// steps give. The result is therefore not always the correctly rounded
// v * 10^e; it is the same value on every run, for reading and for writing.
#include "runtime/powers_of_ten.h"

const PowersOfTenTable PowersOfTen = {
    {1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L, 100000.0L, 1000000.0L, 10000000.0L},
    {
        // Nearest extended values to 10^(8 * 2^k), ties to even; printed by
        // tools/gen_powers_of_ten.py from exact integers.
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
