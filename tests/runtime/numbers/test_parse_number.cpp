#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "extended_values.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/powers_of_ten.h"
#include "runtime/numbers/real48.h"

using namespace mnk::numbers;

namespace {
TEST(ParseIntegerTest, TokensGiveTheirValueOrFail) {
  struct Case {
    const char* text;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {"123", 123},
      {"+123", 123},
      {"000123", 123},
      {"-0", 0},
      {"0", 0},
      {"$FF", 255},
      {"$ff", 255},
      {"$00FF", 255},
      {"+$10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$000000007FFFFFFF", INT32_MAX},
      {"-$FFFFFFFF", 1},
      {"-$80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"00000000000000000000000000000012", 12},
      {"2147483648", std::nullopt},
      {"+2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"$FFFFFFFF0", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"12a", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"+-1", std::nullopt},
      {"$-1", std::nullopt},
      {"$G", std::nullopt},
      {"3,", std::nullopt},
      {" 1", std::nullopt},
      {"$$1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInteger(c.text), c.expected) << '"' << c.text << '"';
}

class ParseRealTest : public ::testing::Test {
 protected:
  void SetUp() override { InitArithmetic(); }
};

// The same extended value, bit for bit (so -0 and +0 differ).
::testing::AssertionResult SameReading(std::optional<Ext> got, std::optional<Ext> want) {
  if (!got && !want) return ::testing::AssertionSuccess();
  if (!got || !want) return ::testing::AssertionFailure() << (got ? "accepted" : "failed");
  if (SameBits(*got, *want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << LongDoubleOf(*got) << ", want " << LongDoubleOf(*want);
}
::testing::AssertionResult SameReading(std::optional<Ext> got, std::optional<long double> want) {
  return SameReading(got, want ? std::optional<Ext>(ExtOf(*want)) : std::nullopt);
}

TEST_F(ParseRealTest, TokensGiveTheirValueOrFail) {
  struct Case {
    const char* text;
    std::optional<long double> expected;
  };
  const Case cases[] = {
      {"5", 5},
      {"+5", 5},
      {"5.", 5},
      {"5.0", 5},
      {"005", 5},
      {".5", 0.5L},
      {".", 0},
      {"+.", 0},
      {"-.", -0.0L},
      {"-2.5", -2.5L},
      {"-0", -0.0L},
      {"1e5", 1e5L},
      {"1E5", 1e5L},
      {"1E+05", 1e5L},
      {"1e+5", 1e5L},
      {"1e-0", 1},
      {"2.5e-3", 25.0L / 10000.0L},
      {"0.1", 1.0L / 10.0L},
      {"1e$10", 1e16L},
      {"1e-$10", 1.0L / 1e16L},
      {"1e$FFFFFFFF", 0.1L},
      {".e5", 0},
      {"1e4998", std::nullopt},
      {"1e4999", std::nullopt},
      {"1e-4999", std::nullopt},
      {"0e5000", std::nullopt},
      {"1e$1387", std::nullopt},  // 4999
      {"1e-4998", 0},
      {"-1e-4998", -0.0L},
      {"1.5.2", std::nullopt},
      {"1,5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e5", std::nullopt},
      {"E", std::nullopt},
      {"1e5.5", std::nullopt},
      {"1d5", std::nullopt},
      {"$10", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"1-", std::nullopt},
      {"+-1", std::nullopt},
      {"1e++5", std::nullopt},
      {"1 ", std::nullopt},
      // Long mantissas and exponents at the ends of the range, each operation
      // rounded as the reading does it (tools/exact_number_model.py --pins).
      {"123456789012345678901234567890", 0xC77487FB61B9F076p+33L},
      {"0.1234567890123456789012345678901", 0xFCD6E9BA37B2F8E1p-67L},
      {"1.7976931348623157e308", 0xFFFFFFFFFFFFF7ABp+960L},
      {"-2.2250738585072014e-308", -0x8000000000000046p-1085L},
      {"1.18973149535723176e4932", 0xFFFFFFFFFFFFFFB2p+16320L},
      {"1.2e4932", std::nullopt},
      {"1e-4940", 0xCC64F1CC40000000p-16474L},
      {"1e-4951", 0.0L},
      {"1e-40", 0x8B61313BBABCE2C6p-196L},
      {"12345678901234567890123e-4960", 0xC523BB45AA800000p-16467L},
      // Around 2^64, where M stops being exact: the last exact sums, then
      // the first ties to even.
      {"18446744073709551615", 0xFFFFFFFFFFFFFFFFp+0L},
      {"1844674407370955160.9", 0xCCCCCCCCCCCCCCC7p-3L},
      {"18446744073709551617", 0x8000000000000000p+1L},
      {"18446744073709551619", 0x8000000000000002p+1L},
      {"184467440737095516199", 0xA000000000000003p+4L},
      {"-1844674407370955161.5e-1", -0xA3D70A3D70A3D70Ap-6L},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameReading(ParseReal(c.text), c.expected)) << '"' << c.text << '"';
}

// Values the caller then stores: 1e39 is read and only its store fails,
// 1e-40 is a real extended value that the store flushes to zero.
TEST_F(ParseRealTest, ReadsBeyondTheStoredRange) {
  std::optional<Ext> big = ParseReal("1e39");
  ASSERT_TRUE(big);
  EXPECT_NEAR(static_cast<double>(LongDoubleOf(*big) / 1e39L), 1.0, 1e-15);
  std::optional<Ext> tiny = ParseReal("1e-40");
  ASSERT_TRUE(tiny);
  EXPECT_GT(LongDoubleOf(*tiny), 0.0L);
  EXPECT_EQ(ExtendedToReal48(*tiny), Real48{});
  EXPECT_EQ(ExtendedToReal48(*ParseReal("0.1")), (Real48{{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}}));
}

// With at most 19 digits M is exact, and with |exponent - fraction digits|
// <= 27 so is the power of ten: the one remaining rounding makes the result
// the correctly rounded value.
TEST_F(ParseRealTest, ShortTokensAreCorrectlyRounded) {
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 20000; i++) {
    int digits = 1 + int(random() % 19);
    std::string text = random() % 2 ? "-" : "";
    int point = int(random() % (digits + 1));
    for (int d = 0; d < digits; d++)
      text += std::string(d == point ? "." : "") + char('0' + random() % 10);
    int exponent = int(random() % 55) - 27 + (digits - point);  // x - f in -27..27
    text += random() % 2 ? "e" : "E";
    text += exponent < 0 ? "-" : random() % 2 ? "+" : "";
    text += (random() % 4 ? "" : "00") + std::to_string(std::abs(exponent));
    long double reference = std::strtold(text.c_str(), nullptr);
    EXPECT_TRUE(SameReading(ParseReal(text), reference)) << text;
  }
}

// With M below 2^64 and |x - f| up to 63 the value is worked out in
// integers: it must be the extended ScaleByPowerOfTen(M, x - f) bit for bit,
// with the rounded factors from T(32) on, and on ties: an odd M whose
// M * 5 has 65 bits lies exactly halfway once multiplied by 10.
TEST_F(ParseRealTest, IntegerReadingIsTheExtendedReading) {
  auto extended = [](uint64_t m, int scale, bool negative) {
    MaskedArithmetic masked;
    Ext v = ScaleByPowerOfTen(ExtendedFromUint64(m), static_cast<int16_t>(scale));
    return std::optional<Ext>(negative ? Negated(v) : v);
  };
  std::mt19937_64 random(64);
  const uint64_t tiesFrom = 3689348814741910324u;  // 2^64 / 5, rounded up
  for (int i = 0; i < 20000; i++) {
    bool tie = i % 4 == 0;
    uint64_t m = tie ? (tiesFrom + random() % tiesFrom) | 1 : random() >> (random() % 64);
    int scale = tie ? 1 : int(random() % 127) - 63;
    bool negative = random() % 2;
    // The digits with the point somewhere among them, the exponent making up
    // for the fraction digits.
    std::string digits = std::to_string(m);
    size_t point = random() % (digits.size() + 1);
    int fraction = int(digits.size() - point);
    std::string text = (negative ? "-" : "") + digits.substr(0, point) + "." +
                       digits.substr(point) + "e" + std::to_string(scale + fraction);
    EXPECT_TRUE(SameReading(ParseReal(text), extended(m, scale, negative))) << text;
  }
}

}  // namespace
