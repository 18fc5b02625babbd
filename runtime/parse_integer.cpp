// Integer tokens: [+|-] decimal digits, or [+|-] "$" hexadecimal digits.
//
// Contract: the whole text is one integer or the call fails. A decimal
// magnitude must lie in the signed 32-bit range (2147483648 only after "-");
// a hexadecimal pattern must fit in 32 bits once its leading zeros are gone
// and is read as two's complement. "-" then negates modulo 2^32, so -$FFFFFFFF
// is 1. All sums are unsigned, so no text can overflow a signed value.
#include <cstdint>

#include "runtime/parse_number.h"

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
  // 1. One optional sign.
  bool negative = TakeSign(text);
  // 2, 3. Decimal within the signed range, or a 32-bit hexadecimal pattern.
  std::optional<uint32_t> magnitude =
      !text.empty() && text[0] == '$'
          ? HexPattern(text.substr(1))
          : DecimalMagnitude(text, negative ? 2147483648u : 2147483647u);
  if (!magnitude) return std::nullopt;
  // 4. Two's complement negation, modulo 2^32.
  uint32_t bits = negative ? 0u - *magnitude : *magnitude;
  return static_cast<int32_t>(bits);
}
