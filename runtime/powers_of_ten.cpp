// STUB: replaced by the real table and scaling.
#include "runtime/powers_of_ten.h"
const PowersOfTenTable PowersOfTen = {};
long double ScaleByPowerOfTen(long double v, int16_t) { return v; }
