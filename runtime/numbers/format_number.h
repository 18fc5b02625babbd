// Values to text, byte for byte as the console shows them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/numbers/arithmetic.h"
#include "runtime/numbers/real48.h"

namespace mnk::numbers {

// The longest text: a sign, 36 digits, the point and 18 decimals.
constexpr size_t FormatRealMax = 56;
constexpr size_t FormatIntegerMax = 20;  // "-9223372036854775808"

// The fixed layout for decimals >= 0 (that many after the point), the
// floating layout for decimals < 0 (-decimals significant digits). Never
// fails, never leaves a fault pending, and keeps the caller's floating-point modes.
//
// The value becomes 18 decimal digits by extended arithmetic (a scaling by
// a power of ten, rounded to an integer, ties to even); that digit string,
// not the value, is then rounded half up where the layout cuts it: only the
// digit at the cut decides. With 4 decimals, as the program writes:
//   1234.56789 (stored as 1234.56788999959...)  -> "1234.5679"
//   0.03125, a tie at the fifth decimal         -> "0.0313"
//   -0.03125, the tie away from zero            -> "-0.0313"
//   0.00005 (stored just below it)              -> "0.0000"
//   -0.00004, rounded to zero, keeps its sign   -> "-0.0000"
//   0.99995 (stored just above), a new digit    -> "1.0000"
//   10^20 (stored as 99999999999948619776)      -> "99999999999948619800.0000"
//     (18 significant digits, zeros after them)
//   10^37, 10^36 and above: the floating layout with 18 digits, a blank in
//     the sign's place               -> " 9.99999999999724758E+0036"
// and with 0 decimals 2.5 gives "3", 1.5 gives "2" (half up, not to even).
//
// Which path each value takes (the results are the same bit for bit):
// - a zero exponent field (zero, an extended subnormal): no digits, the
//   layout at once ("0.0000", " 0.0E+0000");
// - every value the program writes: a Real48 widened to extended, so
//   finite, zero or 2^-128 <= |v| < 2^127. Its scaling exponent stays
//   within -20..56, and its 18 digits are worked out in integers; with 4
//   decimals a magnitude below 10^13 is also rounded and laid out on the
//   18-digit number, a larger one on its digit string;
// - other extended values (the far ends of the extended range, infinities,
//   NaNs: only tests and the fuzz targets pass them): the scaling runs on
//   the x87 with its faults masked; what lies outside the finite range
//   saturates to eighteen 9s.
size_t FormatReal(Ext v, int16_t decimals, char out[FormatRealMax]);

// The text FormatReal gives for the widened value, straight from the stored
// one; 4 decimals below 2^43 take no extended arithmetic at all.
size_t FormatReal48(Real48 r, int16_t decimals, char out[FormatRealMax]);

// FormatReal48's text after the blanks that right-align it in `width`
// positions, for the usual field: 4 decimals of a value below 2^43 in a
// width up to Real48FieldWidthMax. Returns 0 for any other (nothing useful
// is written then). `out` takes stores of fixed size, up to Real48FieldRoom
// bytes: the blanks are one store of Real48FieldWidthMax bytes.
constexpr int16_t Real48FieldWidthMax = 16;
constexpr size_t Real48FieldRoom = 48;
size_t FormatReal48Field(Real48 r, int16_t decimals, int16_t width, char out[Real48FieldRoom]);

size_t FormatInteger(int64_t v, char out[FormatIntegerMax]);

}  // namespace mnk::numbers
