// Extended values written as long double literals in the tests, on either
// arithmetic. Where long double is the 80-bit format its bits are the value's
// own; elsewhere (a 128-bit long double, with the same exponent range) a
// literal is rounded to 64 significant bits, ties to even, which gives the
// extended value nearest to it. LongDoubleOf is exact on both.
//
// A test that works out its expected value by long double arithmetic holds
// the product to the x87 only where long double is the 80-bit format: it
// asks RequireExtendedLongDouble() first.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string_view>

#include "extended_bits.h"
#include "runtime/numbers/arithmetic.h"
#include "runtime/numbers/number_formats.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/real48.h"

using namespace mnk::numbers;

constexpr bool LongDoubleIsExtended = std::numeric_limits<long double>::digits == 64;

#define RequireExtendedLongDouble() \
  if (!LongDoubleIsExtended) GTEST_SKIP() << "needs the 80-bit long double as its reference"

inline Ext ExtOf(long double v) {
  ExtendedBits bits{};
  if constexpr (LongDoubleIsExtended) {
    std::memcpy(&bits.significand, &v, 8);
    std::memcpy(&bits.signAndExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  } else {
    // Binary128: sign, 15-bit exponent biased by 16383, 112 fraction bits.
    Uint128 q;
    std::memcpy(&q, &v, 16);
    uint16_t signAndExponent = static_cast<uint16_t>(q >> 112);
    unsigned exponent = signAndExponent & 0x7FFF;
    uint64_t fraction = static_cast<uint64_t>(q >> 49) & ~(uint64_t(1) << 63);
    uint64_t rest = static_cast<uint64_t>(q) & ((uint64_t(1) << 49) - 1);
    uint64_t top = exponent == 0 ? 0 : uint64_t(1) << 63;
    if (exponent == 0x7FFF) {
      bits = {top | fraction, signAndExponent};  // infinities and NaNs
      return FromBits(bits);
    }
    uint64_t significand = top | fraction;
    constexpr uint64_t Half = uint64_t(1) << 48;
    if (rest > Half || (rest == Half && (significand & 1))) {
      if (++significand == 0) significand = uint64_t(1) << 63, signAndExponent++;
      if (exponent == 0 && (significand >> 63)) signAndExponent++;  // up to the smallest normal
    }
    bits = {significand, signAndExponent};
  }
  return FromBits(bits);
}

inline long double LongDoubleOf(Ext x) {
  ExtendedBits bits = BitsOf(x);
  long double v = 0;
  if constexpr (LongDoubleIsExtended) {
    std::memcpy(&v, &bits.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &bits.signAndExponent, 2);
  } else {
    uint64_t fraction = bits.significand & ~(uint64_t(1) << 63);
    Uint128 q = static_cast<Uint128>(bits.signAndExponent) << 112 | static_cast<Uint128>(fraction)
                                                                        << 49;
    std::memcpy(&v, &q, 16);
  }
  return v;
}

// The value the program stores: the Real48 it rounds to, once. A long
// double is taken as its extended value, a decimal as the program reads it
// (an answer or a data value). Real48ToExtended gives what it computes with.
inline Real48 Stored(long double v) { return ExtendedToReal48(ExtOf(v)); }
inline Real48 Stored(std::string_view decimal) { return ExtendedToReal48(*ParseReal(decimal)); }

// Through a volatile, so that nothing can be worked out at compile time.
inline Ext Opaque(long double v) {
  volatile long double hidden = v;
  return ExtOf(hidden);
}

// The ends of the extended range, as fields (a 128-bit long double's own
// limits lie beyond them).
constexpr ExtendedBits LargestExtended{~uint64_t(0), 0x7FFE};
constexpr ExtendedBits SmallestNormal{uint64_t(1) << 63, 1};
constexpr ExtendedBits SmallestSubnormal{1, 0};
constexpr ExtendedBits Infinity{uint64_t(1) << 63, 0x7FFF};
constexpr ExtendedBits QuietNaN{uint64_t(3) << 62, 0x7FFF};
