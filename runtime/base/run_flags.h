// The run's two flags. Every layer may meet an input/output error or a
// break, but none of them needs the end sequence to record one: the flags
// live here, with nothing to link against.
#pragma once
#include <atomic>
#include <cstdint>

namespace mnk::base {

// The pending input/output error, 0 for none. Text-file operations do nothing
// while it is set; CheckIoError turns it into the error stop.
inline uint16_t pendingIoError = 0;

// Set asynchronously by the interrupt key; tested by the console after every
// flush of its output and every key it takes.
inline std::atomic<bool> breakPending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "breakPending is set from a signal handler");

}  // namespace mnk::base
