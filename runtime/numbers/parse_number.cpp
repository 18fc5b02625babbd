// Real tokens: [+|-] [digits] [. [digits]] [(E|e) integer token].
//
// Contract: every digit goes into one extended integer M by M := M * 10 + d,
// each operation rounded to nearest, ties to even; the value is then
// ScaleByPowerOfTen(M, exponent - fraction digits), so its rounding is that of
// the power-of-ten table, not a correctly rounded conversion. Masked overflow
// leaves an infinity behind, and nothing brings an infinity back to a finite
// value, so an infinite result is how an overflow shows. Underflow is kept
// as the subnormal or zero that the arithmetic delivers.
//
// Speed: a token whose digit steps all stay exact (M below 2^64, so every
// token of up to 19 digits) and whose exponent minus its fraction digits
// lies within 63 is worked out in integer arithmetic that rounds exactly as
// those extended operations do; only the rest runs in the extended
// arithmetic.
//
// Steps of ParseReal:
// 1. Sign: one optional sign;
// 2. Mantissa: the digits, the point and the digits after it, at least a
//    digit or the point;
// 3. Exponent: nothing, or the exponent letter and an integer token within
//    -4998..4998; nothing else may follow;
// 4. Scale: M scaled by the exponent minus the fraction digits, then the
//    sign; an infinity fails.
//
// Steps of ParseInteger:
// 1. Sign: one optional sign;
// 2. Magnitude: decimal within the signed range, or "$" and a 32-bit
//    hexadecimal pattern;
// 3. Negate: two's complement negation, modulo 2^32.
#include "runtime/numbers/parse_number.h"

#include <cstdint>

#include "runtime/numbers/powers_of_ten.h"

namespace mnk::numbers {

namespace {
// Exponents beyond these fail whatever the digits are.
constexpr int32_t ExponentLimit = 4998;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// While M * 10 + 9 stays below 2^64, both extended operations of a digit
// are exact, so an integer does them with the same result.
constexpr uint64_t ExactDigitsBound = (UINT64_MAX - 9) / 10;

struct Mantissa {
  std::string_view text;  // the digits and the point
  uint64_t exact = 0;     // M, when `fits`
  int fractionDigits = 0;
  bool any = false;  // a digit or the point was seen
  bool fits = true;  // every digit step was exact in 64 bits
};

// Step Mantissa: the digits, the point, the digits after it; consumes them.
Mantissa ReadMantissa(std::string_view& text) {
  Mantissa m;
  const char *p = text.data(), *end = p + text.size();
  auto digits = [&] {
    const char* first = p;
    for (; p < end && IsDigit(*p); p++) {
      m.fits &= m.exact <= ExactDigitsBound;
      m.exact = m.exact * 10 + unsigned(*p - '0');  // kept only while it fits
    }
    return int(p - first);
  };
  digits();
  if (p < end && *p == '.') {
    p++;
    m.fractionDigits = digits();
  }
  size_t length = size_t(p - text.data());
  m.any = length != 0;
  m.text = text.substr(0, length);
  text.remove_prefix(length);
  return m;
}

// Step Scale's M for digits whose M outgrew 64 bits: exact integer steps up to
// there, extended ones after. Runs masked.
Ext ExtendedMantissa(std::string_view digits) {
  uint64_t exact = 0;
  Ext value = ExtendedFromUint64(0);
  bool inExtended = false;
  for (char c : digits) {
    if (c == '.') continue;
    if (!inExtended && exact > ExactDigitsBound) {
      value = ExtendedFromUint64(exact);  // exact: below 2^64
      inExtended = true;
    }
    if (inExtended)
      value = MaskedAdd(MaskedMultiply(value, ExtendedFromUint64(10)),
                        ExtendedFromUint64(unsigned(c - '0')));
    else
      exact = exact * 10 + unsigned(c - '0');
  }
  return value;
}

// Step Exponent: nothing, or the exponent letter and an integer token in
// range, as the rest of the text.
std::optional<int32_t> ReadExponent(std::string_view rest) {
  if (rest.empty()) return 0;
  if (rest[0] != 'E' && rest[0] != 'e') return std::nullopt;
  std::optional<int32_t> x = ParseInteger(rest.substr(1));
  if (!x || *x < -ExponentLimit || *x > ExponentLimit) return std::nullopt;
  return x;
}

// Step Scale in integers when M fits in 64 bits and the scaling is one that
// ScaleFields serves: M converts to the extended format exactly, and
// ScaleFields rounds as the extended arithmetic does, so the bits are the
// same; no flag is raised and no environment is needed. A zero M scales to
// +0, and -0 with the sign.
Ext IntegerValue(uint64_t m, int scale, bool negative) {
  if (m == 0) return FromBits({0, SignAndField(negative, 0)});
  Unpacked v = ScaleFields(UnpackedInteger(m), scale);
  v.negative = negative;
  return FromBits(Pack(v));
}

// Step Scale in the extended arithmetic, for everything else.
std::optional<Ext> ExtendedValue(const Mantissa& m, int scale, bool negative) {
  MaskedArithmetic masked;
  Ext mantissa = m.fits ? ExtendedFromUint64(m.exact) : ExtendedMantissa(m.text);
  Ext value = ScaleByPowerOfTen(mantissa, static_cast<int16_t>(scale));
  if (negative) value = Negated(value);
  // An overflow anywhere has become an infinity.
  if (IsInfinite(value)) return std::nullopt;
  return value;
}
}  // namespace

std::optional<Ext> ParseReal(std::string_view text) {
  // 1. Sign.
  bool negative = TakeSign(text);
  // 2. Mantissa.
  Mantissa m = ReadMantissa(text);
  if (!m.any) return std::nullopt;
  // 3. Exponent.
  std::optional<int32_t> x = ReadExponent(text);
  if (!x) return std::nullopt;
  // 4. Scale.
  int scale = *x - m.fractionDigits;
  if (m.fits && scale >= -FieldScaleLimit && scale <= FieldScaleLimit) {
    ClearRaisedFlags();
    return IntegerValue(m.exact, scale, negative);
  }
  return ExtendedValue(m, scale, negative);
}

// Integer tokens: [+|-] decimal digits, or [+|-] "$" hexadecimal digits.
//
// Contract: the whole text is one integer or the call fails. A decimal
// magnitude must lie in the signed 32-bit range (2147483648 only after "-");
// a hexadecimal pattern must fit in 32 bits once its leading zeros are gone
// and is read as two's complement. "-" then negates modulo 2^32, so -$FFFFFFFF
// is 1. All sums are unsigned, so no text can overflow a signed value.
namespace {
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decimal magnitude up to `limit`, or nothing.
std::optional<uint32_t> DecimalMagnitude(std::string_view digits, uint32_t limit) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + unsigned(c - '0');
    if (value > limit) return std::nullopt;  // stops before value can wrap
  }
  return static_cast<uint32_t>(value);
}

// A bit pattern of at most 32 significant bits, or nothing.
std::optional<uint32_t> HexPattern(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    value = value << 4 | unsigned(d);
    if (value >> 32) return std::nullopt;  // a ninth significant digit
  }
  return static_cast<uint32_t>(value);
}
}  // namespace

std::optional<int32_t> ParseInteger(std::string_view text) {
  // 1. Sign.
  bool negative = TakeSign(text);
  // 2. Magnitude.
  std::optional<uint32_t> magnitude =
      !text.empty() && text[0] == '$'
          ? HexPattern(text.substr(1))
          : DecimalMagnitude(text, negative ? 2147483648u : 2147483647u);
  if (!magnitude) return std::nullopt;
  // 3. Negate.
  uint32_t bits = negative ? 0u - *magnitude : *magnitude;
  return static_cast<int32_t>(bits);
}

}  // namespace mnk::numbers
