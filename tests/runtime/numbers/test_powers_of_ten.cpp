#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "extended_values.h"
#include "runtime/numbers/arithmetic.h"
#include "runtime/numbers/powers_of_ten.h"

using namespace mnk::numbers;

namespace {
class ScaleTest : public ::testing::Test {
 protected:
  void SetUp() override { InitArithmetic(); }
};

// 10^n exactly, for the n whose power the extended format holds.
Ext ExactPowerOfTen(int n) {
  Uint128 p = 1;
  for (int i = 0; i < n; i++) p *= 10;
  return ExtOf(static_cast<long double>(p));
}

// The C library's correctly rounded reading: a reference only. Where long
// double is wider, the nearest extended value to its reading, which differs
// from the nearest to the decimal only when that reading lies within 2^-113
// of a midpoint.
Ext Decimal(const std::string& text) { return ExtOf(std::strtold(text.c_str(), nullptr)); }

Ext Scale(long double v, int e) { return ScaleByPowerOfTen(ExtOf(v), static_cast<int16_t>(e)); }

TEST_F(ScaleTest, TableHoldsTheNearestExtendedPowers) {
  for (int i = 0; i < 8; i++) EXPECT_TRUE(SameBits(PowersOfTen.small[i], ExactPowerOfTen(i))) << i;
  EXPECT_TRUE(SameBits(PowersOfTen.big[0], ExactPowerOfTen(8)));
  EXPECT_TRUE(SameBits(PowersOfTen.big[1], ExactPowerOfTen(16)));
  for (int k = 0; k < 10; k++) {
    int n = 8 << k;
    EXPECT_TRUE(SameBits(PowersOfTen.big[k], Decimal("1e" + std::to_string(n))))
        << "T(" << n << ")";
  }
}

// Up to 10^27 every factor and product is exact, so scaling is a single
// rounding: the correctly rounded result.
TEST_F(ScaleTest, SmallExponentsRoundOnce) {
  MaskedArithmetic masked;
  for (int n = 0; n <= 27; n++) {
    EXPECT_TRUE(SameBits(Scale(1, n), ExactPowerOfTen(n))) << n;
    EXPECT_TRUE(SameBits(Scale(1, -n), Decimal("1e-" + std::to_string(n)))) << n;
    EXPECT_TRUE(SameBits(Scale(3, -n), Decimal("3e-" + std::to_string(n)))) << n;
  }
  // 1e-10 is 1 / (100 * T(8)), not 1 * 10^-10 correctly rounded by luck.
  EXPECT_TRUE(SameBits(Scale(1, -10), ExtOf(1) / (ExtOf(100) * PowersOfTen.big[0])));
  EXPECT_TRUE(SameBits(Scale(25, -4), ExtOf(25) / ExtOf(10000)));
}

// Larger exponents collect rounded factors smallest first; the expected bit
// patterns come from an exact model of every rounding
// (tools/exact_number_model.py --pins).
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
  for (const Case& c : cases)
    EXPECT_TRUE(SameBits(Scale(c.v, c.e), ExtOf(c.expected))) << double(c.v) << "e" << c.e;
}

// A normal significand * 2^exponent as fields.
Ext FromFields(Unpacked f) {
  return FromBits({f.significand, static_cast<uint16_t>(16383 + 63 + f.exponent)});
}

// The integer factors are the extended arithmetic's own: 1 * P is P.
TEST_F(ScaleTest, IntegerFactorsAreTheTablesProducts) {
  MaskedArithmetic masked;
  for (int n = 0; n <= FieldScaleLimit; n++)
    EXPECT_TRUE(SameBits(FromFields(ScaleFactor(n)), Scale(1, n))) << n;
}

// The integer scaling against the extended one on every exponent it serves: 40-bit
// significands as stored values have, full 64-bit ones, the extreme
// significands, and products that land exactly halfway between two
// neighbours (an odd significand times an odd 5^n whose product has 65 bits
// drops a single 1 bit).
TEST_F(ScaleTest, IntegerScalingRoundsAsTheX87Does) {
  MaskedArithmetic masked;
  std::mt19937_64 random(10);
  std::vector<uint64_t> significands = {uint64_t(1) << 63, ~uint64_t(0), 0xCCCCCCCCCCCCCCCD,
                                        0x8000000000000001};
  for (int i = 0; i < 300; i++) {
    significands.push_back(random() | uint64_t(1) << 63);
    significands.push_back((random() | uint64_t(1) << 63) >> 24 << 24);
  }
  for (uint64_t m : significands) {
    for (int e = -FieldScaleLimit; e <= FieldScaleLimit; e++) {
      int exponent = int(random() % 200) - 100 - 63;
      Unpacked got = ScaleFields({m, exponent}, e);
      Ext expected = ScaleByPowerOfTen(FromFields({m, exponent}), int16_t(e));
      ASSERT_TRUE(SameBits(FromFields(got), expected)) << std::hex << m << std::dec << " e" << e;
    }
  }
  int ties = 0;
  for (int i = 0; i < 2000; i++) {
    uint64_t odd = ((random() | uint64_t(1) << 39) & ((uint64_t(1) << 40) - 1)) | 1;
    uint64_t five = 48828125;  // 5^11
    for (int e = 11; e <= 14; e++, five *= 5) {
      Uint128 product = static_cast<Uint128>(odd) * five;
      if (product >> 64 != 1) continue;  // not 65 bits: not a single dropped bit
      uint64_t m = odd << 24;
      Unpacked got = ScaleFields({m, -63}, e);
      ASSERT_TRUE(SameBits(FromFields(got), ScaleByPowerOfTen(FromFields({m, -63}), int16_t(e))))
          << std::hex << m << std::dec << " e" << e;
      ties++;
    }
  }
  EXPECT_GT(ties, 100);
}
}  // namespace
