// What the number tests and the fuzz targets look at in the arithmetic: the
// x87's control and status words (on the x87 arithmetic only), and extended
// values bit for bit.
#pragma once
#include <cstring>

#include "runtime/numbers/arithmetic.h"

using namespace mnk::numbers;

#if !MNK_SOFT_EXTENDED
inline unsigned short ControlWord() {
  unsigned short cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

inline void SetControlWord(unsigned short cw) { asm volatile("fldcw %0" : : "m"(cw)); }

inline unsigned short StatusWord() {
  unsigned short sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

inline void ClearStatusFlags() { asm volatile("fnclex"); }
#endif

// The same fields: -0 and +0 differ, as do NaNs of other payloads.
inline bool SameBits(Ext a, Ext b) {
  ExtendedBits x = BitsOf(a), y = BitsOf(b);
  return x.significand == y.significand && x.signAndExponent == y.signAndExponent;
}
