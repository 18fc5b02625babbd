// The bounded waits of the ending paths count milliseconds on the monotonic
// clock; the system's clock is signal-safe, so the handlers count with it
// too.
#pragma once
#include <ctime>

#include "runtime/base/system.h"

namespace mnk::base {

inline long MsSince(const std::timespec& start) {
  std::timespec now;
  CurrentSystem().monotonicClock(now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace mnk::base
