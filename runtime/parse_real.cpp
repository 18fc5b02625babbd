// Real tokens: [+|-] [digits] [. [digits]] [(E|e) integer token].
//
// Contract: every digit goes into one extended integer M by M := M * 10 + d,
// each operation rounded to nearest, ties to even; the value is then
// ScaleByPowerOfTen(M, exponent - fraction digits), so its rounding is that of
// the power-of-ten table, not a correctly rounded conversion. Masked overflow
// leaves an infinity behind, and nothing brings an infinity back to a finite
// value, so an infinite result is how an overflow shows. Underflow is kept
// as the subnormal or zero that the arithmetic delivers.
#include <cmath>
#include <cstdint>

#include "runtime/parse_number.h"
#include "runtime/powers_of_ten.h"

namespace {
// Exponents beyond these fail whatever the digits are.
constexpr int32_t ExponentLimit = 4998;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Mantissa {
  long double value = 0;  // all digits as one integer
  int fractionDigits = 0;
  bool any = false;       // a digit or the point was seen
};

// While M * 10 + 9 stays below 2^64, both extended operations of a digit
// are exact, so an integer does them faster with the same result.
constexpr uint64_t ExactDigitsBound = (UINT64_MAX - 9) / 10;

// Steps 2 to 4: the digits, the point, the digits after it; consumes them.
Mantissa ReadMantissa(std::string_view& text) {
  Mantissa m;
  uint64_t exact = 0;
  bool inExtended = false;
  size_t i = 0;
  bool point = false;
  for (; i < text.size(); i++) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (IsDigit(c)) {
      if (!inExtended && exact > ExactDigitsBound) {
        m.value = static_cast<long double>(exact);  // exact: below 2^64
        inExtended = true;
      }
      if (inExtended)
        m.value = m.value * 10.0L + static_cast<long double>(c - '0');
      else
        exact = exact * 10 + unsigned(c - '0');
      if (point) m.fractionDigits++;
    } else {
      break;
    }
    m.any = true;
  }
  if (!inExtended) m.value = static_cast<long double>(exact);
  text.remove_prefix(i);
  return m;
}

// Step 5: nothing, or the exponent letter and an integer token in range.
std::optional<int32_t> ReadExponent(std::string_view rest) {
  if (rest.empty()) return 0;
  if (rest[0] != 'E' && rest[0] != 'e') return std::nullopt;
  std::optional<int32_t> x = ParseInteger(rest.substr(1));
  if (!x || *x < -ExponentLimit || *x > ExponentLimit) return std::nullopt;
  return x;
}
}  // namespace

std::optional<Ext> ParseReal(std::string_view text) {
  MaskedArithmetic masked;
  // 1. One optional sign.
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // 2-4. At least a digit or the point.
  Mantissa m = ReadMantissa(text);
  if (!m.any) return std::nullopt;
  // 5, 6. The exponent, or nothing at all.
  std::optional<int32_t> x = ReadExponent(text);
  if (!x) return std::nullopt;
  // 7. Scale, then the sign; an overflow anywhere has become an infinity.
  long double value = ScaleByPowerOfTen(m.value, static_cast<int16_t>(*x - m.fractionDigits));
  if (negative) value = -value;
  if (std::isinf(value)) return std::nullopt;
  return Ext{value};
}
