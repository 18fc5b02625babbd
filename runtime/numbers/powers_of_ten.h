// Multiplication by a power of ten in extended precision, shared by number
// reading and number writing so that both round the same way.
#pragma once
#include <cstdint>

#include "runtime/numbers/arithmetic.h"

namespace mnk::numbers {

// 10^0 .. 10^7 exactly, then T(8), T(16), ..., T(4096): each the extended
// value nearest to that power of ten, ties to even.
struct PowersOfTenTable {
  Ext small[8];
  Ext big[10];  // big[k] = T(8 * 2^k)
};
extern const PowersOfTenTable PowersOfTen;

// v * 10^e for |e| <= 8191, with the roundings of the table's factors.
// Runs in the caller's environment: callers mask faults (MaskedArithmetic).
Ext ScaleByPowerOfTen(Ext v, int16_t e);

// Up to this |e| the integer form below serves.
constexpr int FieldScaleLimit = 63;

// ScaleByPowerOfTen(v, e) of a positive normal v (its significand's top bit
// set), |e| <= FieldScaleLimit,
// done in integers with the same factor and the same roundings, bit for bit.
// It runs no floating-point instruction, so it raises no flag and needs no
// environment.
Unpacked ScaleFields(Unpacked v, int e);

// The factor ScaleByPowerOfTen builds for |e| = n (10^(n mod 8), times
// T(8 * 2^k) for each set bit k of n / 8, smallest first, each product
// rounded), for the tests that hold it against the extended arithmetic's own.
Unpacked ScaleFactor(int n);

}  // namespace mnk::numbers
