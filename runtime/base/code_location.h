// Error locations: a code address counted from the start of the program
// image, so that a failing statement has the same location from run to run
// whatever the address the image was loaded at.
#pragma once
#include <cstdint>

extern "C" const char __executable_start[];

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
  return static_cast<uint32_t>(here - __executable_start);
}

inline uint32_t CodeLocation(const void* address) {
  return static_cast<uint32_t>(static_cast<const char*>(address) - __executable_start);
}
