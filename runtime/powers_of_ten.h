// Multiplication by a power of ten in extended precision, shared by number
// reading and number writing so that both round the same way.
#pragma once
#include <cstdint>

// 10^0 .. 10^7 exactly, then T(8), T(16), ..., T(4096): each the extended
// value nearest to that power of ten, ties to even.
struct PowersOfTenTable {
  long double small[8];
  long double big[10];  // big[k] = T(8 * 2^k)
};
extern const PowersOfTenTable PowersOfTen;

// v * 10^e for |e| <= 8191, with the roundings of the table's factors.
// Runs in the caller's environment: callers mask faults (MaskedArithmetic).
long double ScaleByPowerOfTen(long double v, int16_t e);
