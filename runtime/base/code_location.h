// Error locations: a code address counted from the start of the program
// image (the system's imageStart), so that a failing statement has the same
// location from run to run whatever the address the image was loaded at.
#pragma once
#include <cstdint>

#include "runtime/base/system.h"

namespace mnk::base {

#if defined(__EMSCRIPTEN__)
// WebAssembly has no image address to count from, and the engine's own
// code offsets move with every optimisation: a location is fixed when the
// check is compiled instead. The high 16 bits name the source file (a hash
// of its base name), the low 16 bits are the line of the check.
constexpr uint32_t SourceLocationNumber(const char* file, unsigned line) {
  const char* name = file;
  for (const char* p = file; *p; p++)
    if (*p == '/') name = p + 1;
  uint32_t hash = 2166136261u;  // FNV-1a, folded to 16 bits
  for (const char* p = name; *p; p++) hash = (hash ^ uint8_t(*p)) * 16777619u;
  return ((hash >> 16) ^ (hash & 0xFFFF)) << 16 | (line & 0xFFFF);
}

[[gnu::always_inline]] inline uint32_t CodeLocationHere(const char* file = __builtin_FILE(),
                                                        unsigned line = __builtin_LINE()) {
  return SourceLocationNumber(file, line);
}

// The address is not used: the call that asks for a location stands for it.
inline uint32_t CodeLocation(const void*, const char* file = __builtin_FILE(),
                             unsigned line = __builtin_LINE()) {
  return SourceLocationNumber(file, line);
}
#else
// The address this function returns to: on hosts without an instruction
// that names its own address, the call site stands in for it.
[[gnu::noinline]] inline const char* CallerAddress() {
  return static_cast<const char*>(__builtin_return_address(0));
}

// The address of the instruction behind this point, relative to the image.
[[gnu::always_inline]] inline uint32_t CodeLocationHere() {
  const char* here;
#if defined(__x86_64__)
  asm volatile("lea 0f(%%rip), %0\n0:" : "=r"(here));
#elif defined(__aarch64__)
  asm volatile("adr %0, 0f\n0:" : "=r"(here));
#else
  here = CallerAddress();
#endif
  return static_cast<uint32_t>(here - CurrentSystem().imageStart);
}

inline uint32_t CodeLocation(const void* address) {
  return static_cast<uint32_t>(static_cast<const char*>(address) - CurrentSystem().imageStart);
}
#endif

}  // namespace mnk::base
