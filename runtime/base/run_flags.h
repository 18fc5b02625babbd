// The run's two flags. Every layer may meet an input/output error or a
// break, but none of them needs the end sequence to record one: the flags
// live here, with nothing to link against.
#pragma once
#include <atomic>
#include <cstdint>

namespace mnk::base {

// A flag that a signal handler sets and the main flow reads (or the other
// way round). Only loads and stores are done on it, and it must be
// lock-free to be touched from a handler: an int is that on every target,
// where a bool is not (sub-word atomics go through a library on some).
using SignalFlag = std::atomic<int>;
static_assert(SignalFlag::is_always_lock_free, "a signal handler sets it");

// The pending input/output error, 0 for none. Text-file operations do nothing
// while it is set; CheckIoError turns it into the error stop.
inline uint16_t pendingIoError = 0;

// Set asynchronously by the interrupt key; tested by the console after every
// flush of its output and every key it takes.
inline SignalFlag breakPending{0};

}  // namespace mnk::base
