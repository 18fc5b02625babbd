// Number tokens to values: the whole text is accepted or the call fails.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/numbers/arithmetic.h"

namespace mnk::numbers {

// Decimal, or "$" and hexadecimal, with an optional sign; signed 32-bit two's
// complement.
std::optional<int32_t> ParseInteger(std::string_view text);

// [sign] digits [. digits] [E exponent], the exponent an integer token
// within -4998..4998. Runs masked; fails on extended overflow; the caller's
// floating-point state is as it was on return.
std::optional<Ext> ParseReal(std::string_view text);

// Both grammars start with one optional sign: takes it off the text and
// tells whether it was "-".
inline bool TakeSign(std::string_view& text) {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
  bool negative = text[0] == '-';
  text.remove_prefix(1);
  return negative;
}

}  // namespace mnk::numbers
