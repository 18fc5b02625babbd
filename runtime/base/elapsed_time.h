// The bounded waits of the ending paths count milliseconds on the monotonic
// clock; clock_gettime is async-signal-safe, so the handlers count with it
// too.
#pragma once
#include <time.h>

namespace mnk::base {

inline long MsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace mnk::base
