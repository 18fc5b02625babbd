#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/arithmetic.h"
#include "runtime/powers_of_ten.h"

namespace {
class ScaleTest : public ::testing::Test {
 protected:
  void SetUp() override { InitArithmetic(); }
};

// 10^n exactly, for the n whose power the extended format holds.
long double ExactPowerOfTen(int n) {
  unsigned __int128 p = 1;
  for (int i = 0; i < n; i++) p *= 10;
  return static_cast<long double>(p);
}

// The C library's correctly rounded reading: a reference only.
long double Decimal(const std::string& text) { return std::strtold(text.c_str(), nullptr); }

TEST_F(ScaleTest, TableHoldsTheNearestExtendedPowers) {
  for (int i = 0; i < 8; i++) EXPECT_EQ(PowersOfTen.small[i], ExactPowerOfTen(i)) << i;
  EXPECT_EQ(PowersOfTen.big[0], ExactPowerOfTen(8));
  EXPECT_EQ(PowersOfTen.big[1], ExactPowerOfTen(16));
  for (int k = 0; k < 10; k++) {
    int n = 8 << k;
    EXPECT_EQ(PowersOfTen.big[k], Decimal("1e" + std::to_string(n))) << "T(" << n << ")";
  }
}

// Up to 10^27 every factor and product is exact, so scaling is a single
// rounding: the correctly rounded result.
TEST_F(ScaleTest, SmallExponentsRoundOnce) {
  MaskedArithmetic masked;
  for (int n = 0; n <= 27; n++) {
    EXPECT_EQ(ScaleByPowerOfTen(1.0L, int16_t(n)), ExactPowerOfTen(n)) << n;
    EXPECT_EQ(ScaleByPowerOfTen(1.0L, int16_t(-n)), Decimal("1e-" + std::to_string(n))) << n;
    EXPECT_EQ(ScaleByPowerOfTen(3.0L, int16_t(-n)), Decimal("3e-" + std::to_string(n))) << n;
  }
  // 1e-10 is 1 / (100 * T(8)), not 1 * 10^-10 correctly rounded by luck.
  EXPECT_EQ(ScaleByPowerOfTen(1.0L, -10), 1.0L / (100.0L * PowersOfTen.big[0]));
  EXPECT_EQ(ScaleByPowerOfTen(25.0L, -4), 25.0L / 10000.0L);
}

// Larger exponents collect rounded factors smallest first; the expected bit
// patterns come from an exact model of every rounding
// (tools/gen_powers_of_ten.py --pins).
TEST_F(ScaleTest, LargeExponentsRoundEachFactor) {
  struct Case {
    long double v;
    int16_t e;
    long double expected;
  };
  const Case cases[] = {
      {1, 28, 0x813F3978F8940984p+30L},
      {1, 40, 0xEB194F8E1AE525FDp+69L},
      {1, 56, 0x82818F1281ED44A0p+123L},
      {1, 300, 0xBF21E44003ACDD2Dp+933L},
      {1, -300, 0xAB70FE17C79AC6CAp-1060L},
      {1, 4096, 0xC46052028A20979Bp+13543L},
      {1, -4096, 0xA6DD04C8D2CE9FDEp-13670L},
      {1, 4097, 0xF57866832CA8BD82p+13546L},
      {1, -4097, 0x857D9D6D7572197Ep-13673L},
      {1, 4931, 0xAC23C22116CBF8A4p+16317L},
      {1, -4931, 0xBE5B66ECBCE0B7B1p-16444L},
      {123456789, 4900, 0xA092FBB99762BE96p+16241L},
      {123456789, -4945, 0xF66CAA16AB500000p-16464L},  // subnormal
  };
  MaskedArithmetic masked;
  for (const Case& c : cases) EXPECT_EQ(ScaleByPowerOfTen(c.v, c.e), c.expected) << c.v << "e" << c.e;
}
}  // namespace
