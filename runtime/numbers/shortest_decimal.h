// A stored value as the shortest decimal that reads back to it.
#pragma once
#include <cstddef>

#include "runtime/numbers/real48.h"

namespace mnk::numbers {

// The longest text: a sign, "0.000", 17 digits, or a sign, 17 digits, the
// point and "e-39".
constexpr size_t ShortestRealMax = 32;

// The decimal with the fewest significant digits that ParseReal followed by
// the rounding to Real48 turns back into the same six bytes; of two such
// with as many digits, the one nearer to the value, and of two as near, the
// one whose last digit is even. Zero is "0".
//
// Layout, with e the exponent of the first digit (d.ddd * 10^e):
// - 10^-4 <= |value| < 10^16 (e from -4 to 15): plain, with no exponent and
//   no trailing zeros after the point: "5", "-2.5", "0.0001", "1234.56";
// - otherwise: the digits with a point after the first, "e", the exponent's
//   sign and at least two digits: "1e-06", "-1.5e+20", "2.938735877056e-39".
// Both are tokens of the number reader, well inside its 64 characters.
size_t FormatShortestReal48(Real48 r, char out[ShortestRealMax]);

}  // namespace mnk::numbers
