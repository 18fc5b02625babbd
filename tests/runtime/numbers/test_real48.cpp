// Real48 conversions: the byte patterns, the rounding of the 41st bit (ties
// away from zero), the flush below 2^-128, the 205 stop at the top, and the
// conversion to a 32-bit integer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "extended_values.h"
#include "number_stop_capture.h"
#include "runtime/numbers/real48.h"

using namespace mnk::numbers;

namespace {
using Bytes = std::array<uint8_t, 6>;

constexpr uint64_t Top = uint64_t(1) << 63;
constexpr uint16_t Bias = 16383;

// An extended value from its fields: the significand with its integer bit,
// and the unbiased exponent.
Ext Extended(uint64_t significand, int exponent, bool negative = false) {
  return FromBits(
      {significand, static_cast<uint16_t>((negative ? 0x8000 : 0) | (Bias + exponent))});
}

class Real48Test : public NumberStopTest {};

struct Pattern {
  long double value;
  Bytes bytes;
};

// Values whose patterns are fixed; widening them gives the value back.
const Pattern ExactPatterns[] = {
    {0.0L, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {1.0L, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {-1.0L, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {0.5L, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {2.0L, {0x82, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {3.0L, {0x82, 0x00, 0x00, 0x00, 0x00, 0x40}},
    {10.0L, {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}},
    {100.0L, {0x87, 0x00, 0x00, 0x00, 0x00, 0x48}},
    {0x1p-128L, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0x1p127L - 0x1p87L, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
};

TEST_F(Real48Test, WorkedPatternsBothWays) {
  for (const Pattern& p : ExactPatterns) {
    SCOPED_TRACE(static_cast<double>(p.value));
    EXPECT_EQ(ExtendedToReal48(Opaque(p.value)).bytes, p.bytes);
    EXPECT_TRUE(SameBits(Real48ToExtended(Real48{p.bytes}), ExtOf(p.value)));
  }
}

TEST_F(Real48Test, TenthIsRoundedOnItsFortyFirstBit) {
  EXPECT_EQ(ExtendedToReal48(Opaque(0.1L)).bytes, (Bytes{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
  EXPECT_EQ(ExtendedToReal48(Opaque(-0.1L)).bytes, (Bytes{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC}));
}

TEST_F(Real48Test, StoredOneThirdFromAnExtendedQuotient) {
  Ext one = Real48ToExtended(Real48{{0x81, 0, 0, 0, 0, 0}});
  Ext three = Real48ToExtended(Real48{{0x82, 0, 0, 0, 0, 0x40}});
  Ext quotient = one / three;
  EXPECT_EQ(BitsOf(quotient).significand, 0xAAAAAAAAAAAAAAABull);
  EXPECT_EQ(ExtendedToReal48(quotient).bytes, (Bytes{0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}));
}

struct Rounding {
  const char* name;
  Ext value;
  Bytes bytes;
};

TEST_F(Real48Test, FortyFirstBitAloneDecides) {
  const uint64_t half = uint64_t(1) << 23;  // the 41st bit
  const Rounding cases[] = {
      {"1 + 2^-40 ties away", Extended(Top | half, 0), {0x81, 0x01, 0, 0, 0, 0x00}},
      {"-(1 + 2^-40)", Extended(Top | half, 0, true), {0x81, 0x01, 0, 0, 0, 0x80}},
      {"1 + 2^-40 - 2^-63", Extended(Top | (half - 1), 0), {0x81, 0x00, 0, 0, 0, 0x00}},
      {"2 - 2^-40 carries", Extended(~uint64_t(0) << 23, 0), {0x82, 0, 0, 0, 0, 0x00}},
      {"2 - 2^-40 - 2^-63",
       Extended((~uint64_t(0) << 23) - 1, 0),
       {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"-(2 - 2^-40) carries", Extended(~uint64_t(0) << 23, 0, true), {0x82, 0, 0, 0, 0, 0x80}},
      {"largest below the top midpoint",
       Extended((~uint64_t(0) << 23) - 1, 126),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"2^-128", Extended(Top, -128), {0x01, 0, 0, 0, 0, 0}},
      {"largest below 2^-128", Extended(~uint64_t(0), -129), {0, 0, 0, 0, 0, 0}},
      {"-1e-39 drops its sign", Opaque(-1e-39L), {0, 0, 0, 0, 0, 0}},
      {"-0", Opaque(-0.0L), {0, 0, 0, 0, 0, 0}},
      {"extended subnormal", FromBits(SmallestSubnormal), {0, 0, 0, 0, 0, 0}},
  };
  for (const Rounding& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtendedToReal48(c.value).bytes, c.bytes);
  }
}

TEST_F(Real48Test, TooLargeForTheTypeStopsWith205) {
  const Ext cases[] = {
      Extended(~uint64_t(0) << 23, 126),        // 2^127 - 2^86, the midpoint
      Extended(~uint64_t(0) << 23, 126, true),  // its negative
      Extended(Top, 127),                       // 2^127
      Opaque(1e39L),
      FromBits(Infinity),
      FromBits(QuietNaN),
  };
  for (Ext x : cases) {
    EXPECT_EQ(StatusOf([&] { ExtendedToReal48(x); }), 205);
    EXPECT_NE(LastNumberStop().location, 0u);
  }
}

TEST_F(Real48Test, ZeroExponentByteWidensToPlusZero) {
  Ext x = Real48ToExtended(Real48{{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}});
  EXPECT_TRUE(SameBits(x, ExtOf(0)));
}

// Every pattern with a non-zero exponent survives widening and storing.
TEST_F(Real48Test, RoundTripSweep) {
  std::mt19937_64 random(48);
  for (int i = 0; i < 100000; i++) {
    uint64_t r = random();
    Bytes b;
    for (int k = 0; k < 6; k++) b[k] = static_cast<uint8_t>(r >> (8 * k));
    if (b[0] == 0) b[0] = 1;
    ASSERT_EQ(ExtendedToReal48(Real48ToExtended(Real48{b})).bytes, b);
  }
}

// Storing agrees with an arithmetic reference: scale to 40 integer bits by
// a power of two (exact), add one half (exact at this size), take the floor.
TEST_F(Real48Test, RoundingSweepAgainstArithmetic) {
  std::mt19937_64 random(40);
  for (int i = 0; i < 100000; i++) {
    int exponent = static_cast<int>(random() % 254) - 128;  // 2^-128 .. below 2^126
    Ext x = Extended(random() | Top, exponent, random() & 1);
    long double scaled = std::ldexp(std::fabs(LongDoubleOf(x)), 39 - exponent);
    long double kept = std::floor(scaled + 0.5L);
    long double expected = std::copysign(std::ldexp(kept, exponent - 39), LongDoubleOf(x));
    ASSERT_TRUE(SameBits(Real48ToExtended(ExtendedToReal48(x)), ExtOf(expected)))
        << std::hex << BitsOf(x).significand << " * 2^" << std::dec << exponent;
  }
}

// The conversions as first written, field by field, step by step: the fast
// ones must give the same bits for every input.
Ext ReferenceWidening(Bytes b) {
  if (b[0] == 0) return ExtOf(0);
  uint64_t fraction = uint64_t(b[5] & 0x7F) << 32 | uint64_t(b[4]) << 24 | uint64_t(b[3]) << 16 |
                      uint64_t(b[2]) << 8 | b[1];
  uint16_t sign = (b[5] & 0x80) ? 0x8000 : 0;
  return FromBits({Top | fraction << 24, static_cast<uint16_t>(sign | (b[0] + 16254))});
}

// The stored bytes, or nothing when the store stops with 205.
std::optional<Bytes> ReferenceStore(Ext x) {
  ExtendedBits bits = BitsOf(x);
  int exponent = bits.signAndExponent & 0x7FFF;
  if (exponent < 1 + 16254) return Bytes{};
  if (exponent > 255 + 16254) return std::nullopt;
  int e = exponent - 16254;
  uint64_t kept = bits.significand >> 24;
  if (bits.significand & (uint64_t(1) << 23)) kept++;
  if (kept >> 40) {
    kept >>= 1;
    if (++e == 256) return std::nullopt;
  }
  Bytes b;
  b[0] = static_cast<uint8_t>(e);
  for (int i = 1; i <= 5; i++) b[i] = static_cast<uint8_t>(kept >> (8 * (i - 1)));
  b[5] = static_cast<uint8_t>((b[5] & 0x7F) | ((bits.signAndExponent & 0x8000) ? 0x80 : 0));
  return b;
}

TEST_F(Real48Test, WideningSweepAgainstReference) {
  std::mt19937_64 random(6);
  for (int i = 0; i < 2000000; i++) {
    uint64_t r = random();
    Bytes b;
    for (int k = 0; k < 6; k++) b[k] = static_cast<uint8_t>(r >> (8 * k));
    if (i % 16 == 0) b[0] = 0;  // zeros with stray bits
    ASSERT_TRUE(SameBits(Real48ToExtended(Real48{b}), ReferenceWidening(b))) << std::hex << r;
  }
}

// Exponents from below 2^-128 to beyond 2^127; significands that round up,
// tie, carry out of 40 bits or just miss the carry; now and then any pattern
// at all (subnormals, infinities, NaNs, unnormals).
TEST_F(Real48Test, StoringSweepAgainstReference) {
  const uint64_t below41st = (uint64_t(1) << 23) - 1;
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000000; i++) {
    uint64_t significand = random() | Top;
    uint16_t field = static_cast<uint16_t>(16254 - 2 + random() % 260);
    switch (i % 8) {
      case 1: significand |= below41st << 1 | 1; break;  // the 41st bit and all below
      case 2: significand &= ~below41st; break;          // ties and exact values
      case 3: significand |= ~below41st; break;          // carries out of 40 bits
      case 4: significand = (significand | ~below41st) - (uint64_t(1) << 23); break;  // just misses
    }
    if (i % 64 == 5) {
      significand = random();
      field = static_cast<uint16_t>(random());
    }
    field |= (random() & 1) ? 0x8000 : 0;
    Ext x = FromBits({significand, field});
    std::optional<Bytes> expected = ReferenceStore(x);
    if (!expected) {
      ASSERT_EQ(StatusOf([&] { ExtendedToReal48(x); }), 205)
          << std::hex << significand << " " << field;
      continue;
    }
    ASSERT_EQ(ExtendedToReal48(x).bytes, *expected) << std::hex << significand << " " << field;
  }
}

struct IntegerCase {
  long double value;
  int32_t result;
};

TEST_F(Real48Test, RoundToInt32TiesToEven) {
  const IntegerCase cases[] = {
      {0.5L, 0},
      {1.5L, 2},
      {2.5L, 2},
      {3.5L, 4},
      {-2.5L, -2},
      {-3.5L, -4},
      {-0.5L, 0},
      {2147483647.49L, 2147483647},
      {-2147483648.5L, -2147483648},
      {-2147483648.49L, -2147483648},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    EXPECT_EQ(RoundToInt32(Opaque(c.value)), c.result);
  }
}

TEST_F(Real48Test, RoundToInt32OutOfRangeStopsWith207) {
  const long double cases[] = {2147483647.5L,  0x1p31L, -2147483648.51L,
                               -2147483649.5L, 1e30L,   LongDoubleOf(FromBits(QuietNaN))};
  for (long double v : cases) {
    SCOPED_TRACE(static_cast<double>(v));
    EXPECT_EQ(StatusOf([&] { RoundToInt32(Opaque(v)); }), 207);
  }
}
}  // namespace

namespace {
// The store is used after the call, so it can't become a tail call (which
// would report the helper's caller instead).
void Keep(Real48 r) { asm volatile("" : : "r"(&r) : "memory"); }
[[gnu::noinline]] void StoreHere(Ext x) { Keep(ExtendedToReal48(x)); }
[[gnu::noinline]] void StoreThere(Ext x) { Keep(ExtendedToReal48(x + x)); }

// The location of a 205 from storing is the store's own call site.
TEST_F(Real48Test, StoreStopNamesItsCallSite) {
  auto messageOf = [](void (*store)(Ext)) {
    StatusOf([&] { store(Opaque(1e39L)); });
    return LastNumberStop().location;
  };
  uint32_t first = messageOf(StoreHere);
  EXPECT_EQ(messageOf(StoreHere), first);
  EXPECT_NE(messageOf(StoreThere), first);
}
}  // namespace
