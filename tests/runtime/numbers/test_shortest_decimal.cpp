// The exact digits of a stored value and its shortest decimal: every stored
// value's text reads back to its six bytes through the program's own
// reading, and no decimal with fewer digits does.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "extended_values.h"
#include "runtime/numbers/exact_decimal.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/shortest_decimal.h"

using namespace mnk::numbers;

namespace {
Real48 FromRaw(uint64_t raw) {
  Real48 r;
  std::memcpy(r.bytes.data(), &raw, 6);
  return r;
}

// Every Real48 is exactly a double: the host's exact conversions are the
// reference for the digits.
double DoubleOf(Real48 r) {
  uint64_t raw = Real48Raw(r);
  if (Real48Exponent(raw) == 0) return 0;
  uint64_t bits = uint64_t(Real48Negative(raw)) << 63 |
                  (Real48Exponent(raw) + DoubleBias - Real48Bias) << DoubleFractionBits |
                  Real48Fraction(raw) << (DoubleFractionBits - Real48FractionBits);
  return std::bit_cast<double>(bits);
}

std::optional<Real48> Read(const std::string& text) {
  std::optional<Ext> v = ParseReal(text);
  if (!v) return std::nullopt;
  return MaskedExtendedToReal48(*v);
}

std::string Shortest(Real48 r) {
  char out[ShortestRealMax];
  return std::string(out, FormatShortestReal48(r, out));
}

int SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  size_t first = digits.find_first_not_of('0');
  size_t last = digits.find_last_not_of('0');
  return first == std::string::npos ? 0 : int(last - first + 1);
}

// Random fractions for every exponent and both signs; the smallest and
// largest magnitudes; the stored values nearest to powers of ten and their
// neighbours on either side.
std::vector<Real48> TestValues() {
  std::vector<Real48> values;
  std::mt19937_64 random(20240521);
  for (uint64_t exponent = 1; exponent <= 255; exponent++)
    for (bool negative : {false, true}) {
      values.push_back(FromRaw(PackReal48(exponent, 0, negative)));
      values.push_back(FromRaw(PackReal48(exponent, Real48FractionMask, negative)));
      for (int i = 0; i < 6; i++)
        values.push_back(FromRaw(PackReal48(exponent, random() & Real48FractionMask, negative)));
    }
  for (int e = -38; e <= 38; e++) {
    Real48 power = Stored("1e" + std::to_string(e));
    uint64_t raw = Real48Raw(power);
    for (uint64_t neighbour : {raw - 0x100, raw, raw + 0x100})  // one unit of the fraction
      if (Real48Exponent(neighbour) != 0) values.push_back(FromRaw(neighbour));
  }
  return values;
}

TEST(ExactDecimal, DigitsAreTheValueItself) {
  for (Real48 r : TestValues()) {
    char reference[200];
    std::snprintf(reference, sizeof reference, "%.135e", DoubleOf(r));
    std::string text(reference);
    bool negative = text[0] == '-';
    std::string digits = text.substr(negative, 1) + text.substr(negative + 2, 135);
    digits.erase(digits.find_last_not_of('0') + 1);
    int exponent = std::stoi(text.substr(text.find('e') + 1));
    ExactDecimal d = ExactDecimalOf(r);
    SCOPED_TRACE(reference);
    EXPECT_EQ(std::string(d.digits, size_t(d.count)), digits);
    EXPECT_EQ(d.pointPosition, exponent + 1);
    EXPECT_EQ(d.negative, negative);
  }
  EXPECT_EQ(ExactDecimalOf(Real48{}).count, 0);
}

TEST(ShortestDecimal, Layout) {
  struct Case {
    const char* read;
    const char* shortest;
  } cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"1", "1"},
      {"-2.5", "-2.5"},
      {"0.1", "0.1"},
      {"100", "100"},
      {"1234.56789", "1234.56789"},
      {"0.0001", "0.0001"},
      {"-0.00012", "-0.00012"},
      {"0.00001", "1e-05"},
      {"1e-6", "1e-06"},
      {"1.5e-5", "1.5e-05"},
      {"1e15", "1000000000000000"},
      {"1e16", "1e+16"},
      {"-1.5e20", "-1.5e+20"},
      {"1e-38", "1e-38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    EXPECT_EQ(Shortest(Stored(c.read)), c.shortest);
  }
}

TEST(ShortestDecimal, ReadsBackAndNoShorterDecimalDoes) {
  int longest = 0;
  for (Real48 r : TestValues()) {
    std::string text = Shortest(r);
    SCOPED_TRACE(text);
    ASSERT_LE(text.size(), size_t(64) /* the reader's token limit */);
    // The full form gives the same six bytes back.
    std::optional<Ext> read = ParseReal(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(ExtendedToReal48(*read), r);
    // Every decimal with fewer digits near the value reads as another one:
    // the nearest of each length and two units either side of it.
    int n = SignificantDigits(text);
    longest = std::max(longest, n);
    for (int shorter = 1; shorter < n; shorter++) {
      char nearest[64];
      std::snprintf(nearest, sizeof nearest, "%.*e", shorter - 1, DoubleOf(r));
      std::string s(nearest);
      size_t e = s.find('e');
      bool negative = s[0] == '-';
      std::string digits =
          s.substr(negative, 1) + (shorter > 1 ? s.substr(negative + 2, e - negative - 2) : "");
      long long unit = std::stoll(digits);
      int exponent = std::stoi(s.substr(e + 1)) - (shorter - 1);
      for (long long step = -2; step <= 2; step++) {
        std::string candidate =
            (negative ? "-" : "") + std::to_string(unit + step) + "e" + std::to_string(exponent);
        EXPECT_NE(Read(candidate), std::optional<Real48>(r)) << candidate;
      }
    }
  }
  // Forty bits never need more than fourteen digits.
  EXPECT_LE(longest, 14);
}

TEST(ShortestDecimal, TheEdgesOfTheRange) {
  Real48 smallest = FromRaw(PackReal48(1, 0, false));
  Real48 largest = FromRaw(PackReal48(255, Real48FractionMask, true));
  for (Real48 r : {smallest, largest}) {
    std::string text = Shortest(r);
    SCOPED_TRACE(text);
    EXPECT_EQ(Read(text), std::optional<Real48>(r));
  }
  EXPECT_EQ(Shortest(smallest).substr(Shortest(smallest).size() - 4), "e-39");
  EXPECT_EQ(Shortest(largest).substr(0, 3), "-1.");
}
}  // namespace
