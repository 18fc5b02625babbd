// The exact decimal expansion of a stored value.
#pragma once
#include <cstdint>

#include "runtime/numbers/real48.h"

namespace mnk::numbers {

// Every Real48 is a dyadic fraction, so its decimal expansion ends: at most
// 129 significant digits (a 40-bit significand times 5^167).
constexpr int ExactDecimalMaxDigits = 130;

// value = (-1)^negative * 0.d1 d2 ... dn * 10^pointPosition, d1 != 0, dn != 0;
// zero has no digits.
struct ExactDecimal {
  char digits[ExactDecimalMaxDigits];  // '0'..'9', not terminated
  int count = 0;
  int pointPosition = 0;
  bool negative = false;
};

ExactDecimal ExactDecimalOf(Real48 r);

}  // namespace mnk::numbers
