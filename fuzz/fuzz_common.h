// Small helpers shared by the fuzz targets.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/numbers/arithmetic.h"

#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

inline unsigned short ControlWord() {
  unsigned short cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

inline unsigned short StatusWord() {
  unsigned short sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

// The ten bytes of an extended value; two values are the same when these are.
inline bool SameBits(Ext a, Ext b) { return std::memcmp(&a.v, &b.v, 10) == 0; }
