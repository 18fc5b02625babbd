// The one 128-by-64-bit division the integer arithmetic needs.
#pragma once
#include <cstdint>

#include "runtime/numbers/number_formats.h"

namespace mnk::numbers {

// (high * 2^64 + low) / divisor, for high < divisor, so that the quotient
// fits in 64 bits; the remainder goes to `remainder`.
inline uint64_t DivideWide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
#if defined(__x86_64__)
  uint64_t q, r;
  asm("divq %4" : "=a"(q), "=d"(r) : "a"(low), "d"(high), "rm"(divisor) : "cc");
  remainder = r;
  return q;
#else
  Uint128 n = static_cast<Uint128>(high) << 64 | low;
  remainder = static_cast<uint64_t>(n % divisor);
  return static_cast<uint64_t>(n / divisor);
#endif
}

}  // namespace mnk::numbers
