// Small helpers shared by the fuzz targets.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/numbers/arithmetic.h"
#include "tests/extended_bits.h"

// Stays active under NDEBUG, unlike assert, and evaluates the condition exactly once: CheckLayout
// relies on this with `t[i++] == '-'`, which advances its index. The do/while wrapper makes it one
// statement, so it can follow an unbraced if.
#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)
