#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "extended_values.h"
#include "runtime/numbers/format_number.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/real48.h"

using namespace mnk::numbers;

namespace {
class FormatRealTest : public ::testing::Test {
 protected:
  void SetUp() override { InitArithmetic(); }
};

std::string Format(Ext v, int16_t c) {
  char out[FormatRealMax];
  size_t length = FormatReal(v, c, out);
  EXPECT_LE(length, FormatRealMax);
  return std::string(out, length);
}

// The stored values of the console rows (test_console_output.cpp) whose
// digits show the storage, from the exact nearest Real48 and from the exact
// decimal of the pattern.
TEST_F(FormatRealTest, StoredValuesAreTheNearestReal48) {
  struct Case {
    const char* value;
    Real48 nearest;
    const char* exactPrefix;
  };
  const Case cases[] = {
      {"1234.56789", {{0x8B, 0xA6, 0x27, 0x2C, 0x52, 0x1A}}, "1.23456788999959826"},
      {"0.00005", {{0x72, 0xE2, 0x58, 0x17, 0xB7, 0x51}}, "4.9999999999994493"},
      {"0.0001", {{0x73, 0xE2, 0x58, 0x17, 0xB7, 0x51}}, "9.9999999999988986"},
      {"0.99995", {{0x80, 0xA3, 0x23, 0xB9, 0xFC, 0x7F}}, "9.9995000000"},
      {"9.99995", {{0x84, 0x3A, 0x92, 0xCB, 0xFF, 0x1F}}, "9.9999499999"},
      {"1e18", {{0xBC, 0x76, 0x3A, 0x6B, 0x0B, 0x5E}}, "9.99999999999737856000"},
      {"1e20", {{0xC3, 0xAC, 0xC5, 0xEB, 0x78, 0x2D}}, "9.9999999999948619776000"},
      {"8.8e20", {{0xC6, 0x3E, 0x26, 0xD0, 0xD1, 0x3E}}, "8.80000000000406847488000"},
      {"1e36", {{0xF8, 0xC9, 0x7B, 0xCE, 0x97, 0x40}}, "9.99999999999966543"},
      {"1e37", {{0xFB, 0xBB, 0x1A, 0xC2, 0xBD, 0x70}}, "9.99999999999724757"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stored(c.value), c.nearest) << c.value;
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.30Le", LongDoubleOf(Real48ToExtended(c.nearest)));
    EXPECT_EQ(std::string(exact).substr(0, std::string(c.exactPrefix).size()), c.exactPrefix)
        << c.value;
  }
}

// The digit string is rounded on one digit, half up: no ties to even.
TEST_F(FormatRealTest, OtherDecimalCounts) {
  struct Case {
    const char* value;
    int16_t c;
    const char* text;
  };
  const Case cases[] = {
      {"2.5", 0, "3"},
      {"1.5", 0, "2"},
      {"0.5", 0, "1"},
      {"0.4", 0, "0"},
      {"-0.4", 0, "-0"},
      {"9.5", 0, "10"},
      {"0", 0, "0"},
      {"0.125", 2, "0.13"},
      {"0.0625", 1, "0.1"},
      {"0.00125", 2, "0.00"},
      {"123.456", 18, "123.456000000005588000"},
      {"1", -1, " 1E+0000"},
      {"9.5", -1, " 1E+0001"},
      {"-0.03125", -1, "-3E-0002"},
      {"0", -1, " 0E+0000"},
      {"0", -2, " 0.0E+0000"},
      {"1.25", -2, " 1.3E+0000"},
      {"-0.03125", -3, "-3.13E-0002"},
      {"99999.99999", -5, " 1.0000E+0005"},
      {"1", -18, " 1.00000000000000000E+0000"},
      {"0", 0, "0"},
      {"0", 6, "0.000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(Real48ToExtended(Stored(c.value)), c.c), c.text) << c.value << " " << c.c;
}

// When the estimate of D is one too small, step 4 divides the 19-digit
// integer by ten; a quotient ending in .5 rounds to the even neighbour, up or
// down. (Expected texts: tools/exact_number_model.py --check.)
TEST_F(FormatRealTest, DivisionByTenTiesToEven) {
  const std::pair<Real48, const char*> cases[] = {
      {{{0xCA, 0xC6, 0x80, 0xD6, 0x17, 0x5E}}, " 1.63875795450372030E+0022"},  // ...0305 / 10
      {{{0x91, 0xFA, 0x51, 0x87, 0xF1, 0x4A}}, " 1.03907057189226150E+0005"},  // ...1505 / 10
      {{{0x3B, 0x33, 0xC7, 0xAF, 0xE2, 0x45}}, " 1.30949635751424234E-0021"},  // ...2335 / 10
      {{{0x4F, 0x25, 0x11, 0xFC, 0x1F, 0x78}}, " 1.72171263348131934E-0015"},  // ...9345 / 10
  };
  for (const auto& [stored, text] : cases)
    EXPECT_EQ(Format(Real48ToExtended(stored), -18), text) << text;
}

// The sign is the sign bit, and more than 18 decimals or digits add nothing,
// so no text outgrows the buffer.
TEST_F(FormatRealTest, SignBitAndLongestTexts) {
  EXPECT_EQ(Format(ExtOf(-0.0L), 4), "-0.0000");
  EXPECT_EQ(Format(ExtOf(-0.0L), -3), "-0.00E+0000");
  std::string longest = Format(Real48ToExtended(Stored("-5e35")), 18);
  EXPECT_EQ(longest.size(), FormatRealMax);
  EXPECT_EQ(Format(Real48ToExtended(Stored("-5e35")), INT16_MAX), longest);
  EXPECT_EQ(Format(Real48ToExtended(Stored("-1e37")), INT16_MIN).size(), 26u);
  EXPECT_EQ(Format(Real48ToExtended(Stored("-1e37")), INT16_MIN),
            Format(Real48ToExtended(Stored("-1e37")), -18));
}

// Values beyond Real48 (formatting takes any extended value) keep the steps;
// the expected texts come from tools/exact_number_model.py, which models every
// step exactly.
TEST_F(FormatRealTest, ExtendedValuesBeyondTheStoredRange) {
  struct Case {
    const char* name;
    long double value;
    int16_t c;
    const char* text;
  };
  const Case cases[] = {
      // Subnormals have a zero exponent field: they print as zero.
      {"largest subnormal", 0x7FFFFFFFFFFFFFFFp-16445L, 4, "0.0000"},
      {"-smallest subnormal", -0x1p-16445L, -2, "-0.0E+0000"},
      // The correctly rounded 18 digits of the largest value end in 177.
      {"largest", 0xFFFFFFFFFFFFFFFFp+16320L, 4, " 1.18973149535723176E+4932"},
      {"smallest normal", 0x8000000000000000p-16445L, -18, " 3.36210314311209351E-4932"},
      {"1e-20", 1e-20L, -2, " 1.0E-0020"},
      // Up to D = 12 the fifth decimal alone decides (at D = 12 it is the
      // 18th digit) ...
      {"9999999999999.99995", 0x9184E729FFFFFFCCp-20L, 4, "10000000000000.0000"},
      {"9999999999999.99994", 0x9184E729FFFFFFC1p-20L, 4, "9999999999999.9999"},
      {"999999999999.99995", 0xE8D4A50FFFFFFCB9p-24L, 4, "1000000000000.0000"},
      // ... from D = 13 on all 18 digits show, and zeros follow them.
      {"12345678901234.56789", 0xB3A73CE2FF291614p-20L, 4, "12345678901234.5679"},
      {"123456789012345.6789", 0xE0910C1BBEF35B99p-17L, 4, "123456789012345.6790"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(ExtOf(c.value), c.c), c.text) << c.name;
}

#if !MNK_SOFT_EXTENDED
// The fields of a reading, or "fails"; taken without loading the value.
std::string ReadingBits(std::optional<Ext> x) {
  if (!x) return "fails";
  char hex[21];
  ExtendedBits bits = BitsOf(*x);
  std::snprintf(hex, sizeof hex, "%04x%016llx", bits.signAndExponent,
                static_cast<unsigned long long>(bits.significand));
  return hex;
}

// Reading and writing run in their own floating-point environment and
// leave the caller's as it was, with no exception flag raised, also when the
// value overflows, underflows or lies at the end of the extended range.
TEST_F(FormatRealTest, ReadingAndWritingKeepTheCallersEnvironment) {
  struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string want;
  };
  Ext big = Real48ToExtended(Stored("1e20")), tiny = Real48ToExtended(Stored("0.00005"));
  const Case cases[] = {
      {"read 0.1", [] { return ReadingBits(ParseReal("0.1")); }, ReadingBits(ExtOf(1.0L / 10.0L))},
      {"read an overflow", [] { return ReadingBits(ParseReal("1e4933")); }, "fails"},
      {"read an underflow", [] { return ReadingBits(ParseReal("1e-4940")); },
       ReadingBits(ExtOf(0xCC64F1CC40000000p-16474L))},
      {"write 1e20", [&] { return Format(big, 4); }, "99999999999948619800.0000"},
      {"write 0.00005", [&] { return Format(tiny, 4); }, "0.0000"},
      {"write the largest extended", [] { return Format(ExtOf(0xFFFFFFFFFFFFFFFFp+16320L), -18); },
       " 1.18973149535723176E+4932"},
  };
  // Chop to 53 bits, invalid, zero-divide and overflow unmasked.
  const unsigned short callers = 0x0E72;
  for (const Case& c : cases) {
    ClearStatusFlags();
    SetControlWord(callers);
    std::string got = c.run();
    unsigned short after = ControlWord(), status = StatusWord();
    InitArithmetic();
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(after, callers) << c.name;
    EXPECT_EQ(status & 0x3F, 0) << c.name;
  }
}
#endif

// A random Real48 with its exponent byte in [low, high].
Real48 RandomReal48(std::mt19937_64& random, int low, int high) {
  uint64_t bits = random();
  Real48 r;
  r.bytes[0] = static_cast<uint8_t>(low + int(bits % uint64_t(high - low + 1)));
  for (int i = 1; i <= 5; i++) r.bytes[i] = static_cast<uint8_t>(bits >> (8 * i + 3));
  return r;
}

// The exact decimal of a Real48 from the C library, a reference only: with
// this many digits it prints the dyadic value in full.
std::string ExactFixed(Ext v) {
  char text[128];
  std::snprintf(text, sizeof text, "%.70Lf",
                LongDoubleOf(v) < 0 ? -LongDoubleOf(v) : LongDoubleOf(v));
  return text;
}

std::string FixedText(bool negative, uint64_t tenThousandths) {
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%04u", unsigned(tenThousandths % 10000));
  return (negative ? "-" : "") + std::to_string(tenThousandths / 10000) + fraction;
}

// Below 10^13, four decimals are the exact value rounded half up at the
// fifth decimal, which the exact fifth decimal alone decides. The printed
// decision is taken on the 18-digit string instead, which lies within one
// unit of its last digit from the exact value; the two disagree only when
// that string was rounded up onto a tie: when the exact value's first 18
// digits end, from the fifth decimal on, in a 4 and nothing but 9s. There,
// rounding up is allowed too.
void ExpectExactFourDecimals(Ext v) {
  std::string exact = ExactFixed(v);
  size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1);
  size_t fifth = point + 4;  // index of the fifth decimal in `digits`
  uint64_t truncated = std::stoull(digits.substr(0, fifth));
  uint64_t rounded = truncated + (digits[fifth] >= '5');
  std::string expected = FixedText(std::signbit(LongDoubleOf(v)), rounded);
  std::string got = Format(v, 4);
  size_t first = digits.find_first_not_of('0');
  bool nearTie = first <= fifth && fifth - first <= 17 && digits[fifth] == '4' &&
                 digits.find_first_not_of('9', fifth + 1) >= first + 18;
  if (nearTie && got == FixedText(std::signbit(LongDoubleOf(v)), rounded + 1)) return;
  EXPECT_EQ(got, expected) << exact;
}

TEST_F(FormatRealTest, FourDecimalsFollowTheExactValueBelow1e13) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 100000; i++)  // 2^-24 <= |v| < 2^43
    ExpectExactFourDecimals(Real48ToExtended(RandomReal48(random, 129 - 24, 129 + 42)));
  for (int i = 0; i < 20000; i++) {
    // Exact ties at the fifth decimal (odd multiples of 1/32) round up.
    long double tie = static_cast<long double>(random() % (uint64_t(1) << 34) * 2 + 1) / 32.0L;
    ExpectExactFourDecimals(Real48ToExtended(ExtendedToReal48(ExtOf(random() % 2 ? -tie : tie))));
    // The stored neighbours of decimal ties fall on either side of them.
    long double near = (static_cast<long double>(random() % 10000000000) + 0.5L) / 100000.0L;
    ExpectExactFourDecimals(Real48ToExtended(ExtendedToReal48(ExtOf(near))));
  }
}

std::string Format48(Real48 r, int16_t c) {
  char out[FormatRealMax];
  return std::string(out, FormatReal48(r, c, out));
}

Real48 Neighbour(Real48 r, int step) {
  uint64_t raw = Real48Raw(r) + uint64_t(int64_t(step)) * 256;  // one unit of the fraction
  for (int i = 0; i < 6; i++) r.bytes[i] = uint8_t(raw >> (8 * i));
  return r;
}

// The stored value's own entry gives the widened value's text, for every
// decimals count it takes; with 4 decimals below 2^43 it is the exact value
// rounded half up at the fifth decimal, with no allowance near ties: each
// exponent byte up to the limit and past it, the ties (odd multiples of
// 1/32) and their neighbours, zeros with stray bits, both signs.
TEST_F(FormatRealTest, StoredValuesFormatAsTheirWidenedValues) {
  std::mt19937_64 random(11);
  auto check = [](Real48 r) {
    Ext v = Real48ToExtended(r);
    std::string got = Format48(r, 4);
    ASSERT_EQ(got, Format(v, 4)) << ExactFixed(v);
    for (int16_t width : {0, 9, 10, 16}) {  // the field, where it is made at once
      char field[Real48FieldRoom];
      size_t n = FormatReal48Field(r, 4, width, field);
      if (n == 0) continue;
      std::string blanks(got.size() < size_t(width) ? width - got.size() : 0, ' ');
      ASSERT_EQ(std::string(field, n), blanks + got) << width;
    }
    if (r.bytes[0] != 0 && r.bytes[0] <= 129 + 42) {
      std::string exact = ExactFixed(v);
      size_t point = exact.find('.');
      uint64_t truncated = std::stoull(exact.substr(0, point) + exact.substr(point + 1, 4));
      ASSERT_EQ(got,
                FixedText(std::signbit(LongDoubleOf(v)), truncated + (exact[point + 5] >= '5')))
          << exact;
    }
  };
  for (int exponent = 0; exponent <= 255; exponent++)
    for (int i = 0; i < 200; i++) check(RandomReal48(random, exponent, exponent));
  for (int i = 0; i < 20000; i++) {
    uint64_t odd = random() % (uint64_t(1) << (1 + random() % 40)) * 2 + 1;
    Real48 tie = ExtendedToReal48(ExtOf(static_cast<long double>(odd) / 32.0L));
    if (random() & 1) tie.bytes[5] ^= 0x80;
    for (int step = -2; step <= 2; step++) check(Neighbour(tie, step));
  }
  const Real48 strays[] = {{{0, 0, 0, 0, 0, 0x80}}, {{0, 0x12, 0x34, 0x56, 0x78, 0x9A}}};
  for (Real48 r : strays) EXPECT_EQ(Format48(r, 4), "0.0000");
  for (int16_t c : {-18, -1, 0, 2, 5, 18})
    for (int i = 0; i < 2000; i++) {
      Real48 r = RandomReal48(random, 1, 255);
      ASSERT_EQ(Format48(r, c), Format(Real48ToExtended(r), c)) << c;
    }
}

std::string FloatingText(bool negative, uint64_t digits, int exponent) {
  if (digits == 1000000000000000000) digits /= 10, exponent++;
  std::string all = std::to_string(digits);
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  return (negative ? "-" : " ") + all.substr(0, 1) + "." + all.substr(1) + tail;
}

// Across the whole Real48 range the 18-digit string lies within one unit of
// its last digit from the exact value: it is the exact value's first 18
// digits, or those plus one.
TEST_F(FormatRealTest, EighteenDigitsWithinOneUnitEverywhere) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; i++) {
    Ext v = Real48ToExtended(RandomReal48(random, 1, 255));
    char exact[160];
    std::snprintf(exact, sizeof exact, "%.140Le",
                  LongDoubleOf(v) < 0 ? -LongDoubleOf(v) : LongDoubleOf(v));
    std::string e(exact);
    uint64_t truncated = std::stoull(e.substr(0, 1) + e.substr(2, 17));
    int exponent = std::stoi(e.substr(e.find('e') + 1));
    std::string got = Format(v, -18);
    bool negative = std::signbit(LongDoubleOf(v));
    if (got == FloatingText(negative, truncated + 1, exponent)) continue;
    EXPECT_EQ(got, FloatingText(negative, truncated, exponent)) << exact;
  }
}

TEST(FormatIntegerTest, DecimalText) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},
      {2, "2"},
      {-1, "-1"},
      {10, "10"},
      {32767, "32767"},
      {-32768, "-32768"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
      {1000000000, "1000000000"},
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (auto [v, text] : cases) {
    char out[FormatIntegerMax];
    EXPECT_EQ(std::string(out, FormatInteger(v, out)), text) << v;
  }
}
}  // namespace
