// The exact decimal digits of a Real48.
//
// Contract: the digits are those of the value itself, every one, with no
// rounding; leading and trailing zeros are dropped.
//
// A stored value is m * 2^k with m the 40-bit significand and k from -167 to
// 87. For k >= 0 the value is the integer m * 2^k; for k < 0 it is
// m * 5^-k / 10^-k, so its digits are those of the integer m * 5^-k with the
// point -k places from the right. Either integer has at most 428 bits.
//
// Steps:
// 1. Fields: the sign, m and k from the six bytes; zero has no digits;
// 2. Integer: N = m * 2^k or m * 5^-k, in 32-bit limbs, multiplied by small
//    factors;
// 3. Digits: N divided by 10^9 until it is zero, nine digits at a time from
//    the right;
// 4. Trim: leading zeros off the front (they only fill the first group of
//    nine), trailing zeros off the back, and the point placed.
#include "runtime/numbers/exact_decimal.h"

#include <cstring>

namespace mnk::numbers {

namespace {
constexpr int Limbs = 14;  // 448 bits
constexpr uint32_t Billion = 1000000000;

struct Integer {
  uint32_t limb[Limbs] = {};  // least significant first
  int used = 0;               // limbs in use; the top one is nonzero

  void MultiplyBy(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < used; i++) {
      uint64_t t = uint64_t(limb[i]) * factor + carry;
      limb[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limb[used++] = static_cast<uint32_t>(carry);
  }

  // Divides in place; returns the remainder.
  uint32_t DivideBy(uint32_t divisor) {
    uint64_t rest = 0;
    for (int i = used - 1; i >= 0; i--) {
      uint64_t t = rest << 32 | limb[i];
      limb[i] = static_cast<uint32_t>(t / divisor);
      rest = t % divisor;
    }
    while (used > 0 && limb[used - 1] == 0) used--;
    return static_cast<uint32_t>(rest);
  }
};
}  // namespace

ExactDecimal ExactDecimalOf(Real48 r) {
  ExactDecimal d;
  // 1. Fields.
  uint64_t raw = Real48Raw(r);
  uint64_t exponent = Real48Exponent(raw);
  if (exponent == 0) return d;
  d.negative = Real48Negative(raw);
  uint64_t m = Real48Significand(raw);
  int k = int(exponent) - Real48Bias - Real48FractionBits;
  // 2. Integer.
  Integer n;
  n.limb[0] = static_cast<uint32_t>(m);
  n.limb[1] = static_cast<uint32_t>(m >> 32);
  n.used = 2;
  for (int i = 0; i < k; i++) n.MultiplyBy(2);
  for (int i = 0; i < -k; i++) n.MultiplyBy(5);
  // 3. Digits, each group of nine from the right, into the end of a buffer.
  char buffer[ExactDecimalMaxDigits + 9];
  int start = sizeof buffer;
  while (n.used > 0) {
    uint32_t group = n.DivideBy(Billion);
    for (int i = 0; i < 9; i++) {
      buffer[--start] = static_cast<char>('0' + group % 10);
      group /= 10;
    }
  }
  // 4. Trim.
  int end = sizeof buffer;
  while (buffer[start] == '0') start++;
  int integerDigits = end - start;  // digits of N
  while (buffer[end - 1] == '0') end--;
  d.count = end - start;
  std::memcpy(d.digits, buffer + start, size_t(d.count));
  d.pointPosition = integerDigits + (k < 0 ? k : 0);
  return d;
}

}  // namespace mnk::numbers
