// Values to text, byte for byte as the console shows them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/numbers/arithmetic.h"

// The longest text: a sign, 36 digits, the point and 18 decimals.
constexpr size_t FormatRealMax = 56;
constexpr size_t FormatIntegerMax = 11;

// The fixed layout for c >= 0 (c decimals), the floating layout for c < 0
// (-c significant digits). Never fails, never leaves a fault pending.
size_t FormatReal(Ext v, int16_t c, char out[FormatRealMax]);

size_t FormatInteger(int32_t v, char out[FormatIntegerMax]);
