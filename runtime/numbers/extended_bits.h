// The fields of an extended value and the fault flags: what both
// implementations of the extended arithmetic share.
#pragma once
#include <cstdint>

// The fault flags, with the bit values of the x87 status word.
constexpr unsigned FpInvalid = 0x01, FpDenormal = 0x02, FpZeroDivide = 0x04, FpOverflow = 0x08,
                   FpUnderflow = 0x10, FpInexact = 0x20;
constexpr unsigned FpStopMask = FpInvalid | FpZeroDivide | FpOverflow;

// The bit fields of an extended value, as the conversions see them.
struct ExtendedBits {
  uint64_t significand;  // explicit integer bit at the top
  uint16_t signAndExponent;
};
