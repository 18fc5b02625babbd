// What the number tests and the fuzz targets look at in the arithmetic: the
// x87's control and status words, and extended values bit for bit.
#pragma once
#include <cstring>

#include "runtime/numbers/arithmetic.h"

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

// The same ten bytes: -0 and +0 differ, as do NaNs of other payloads.
inline bool SameBits(Ext a, Ext b) { return std::memcmp(&a.v, &b.v, 10) == 0; }
