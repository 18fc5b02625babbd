// Who ends the run, and what happens before a wait. The text streams, the
// disk files, the console and the output blocks call these; they are filled
// in once, at start-up: breakStop, endProgram and beforeWait by the end
// sequence (InstallErrorStop), endIfNoted and finalWait by the host's start,
// so that no dependency points upwards and a reader finds every way out in
// one place.
// The number library, which links alone, has its own (SetNumberStopHandler).
#pragma once
#include <cstdint>
#include <ctime>

namespace mnk::base {

struct RunHooks {
  // A break found pending by a stream, a key read or a disk file: the
  // program's break stop. Must not return; until it is set the break is
  // left pending.
  void (*breakStop)();
  // A batch run whose input ended: the end with that status.
  void (*endProgram)(uint16_t status);
  // Before anything that may wait (a pipe's open, a slow read): the screen
  // updates go out, so the user sees the question before the wait.
  void (*beforeWait)();
  // After each write of an output block: an end that a signal noted while
  // the write was in progress comes now.
  void (*endIfNoted)();
  // Once Ctrl-Break has come: the start of the end's one final wait, null
  // before. A write that would wait takes only what is left of it.
  const std::timespec* (*finalWait)();
};

namespace run_hooks_detail {
inline void Nothing() {}
inline void NoStatus(uint16_t) {}
inline const std::timespec* NoWait() { return nullptr; }
}  // namespace run_hooks_detail

inline RunHooks runHooks = {run_hooks_detail::Nothing, run_hooks_detail::NoStatus,
                            run_hooks_detail::Nothing, run_hooks_detail::Nothing,
                            run_hooks_detail::NoWait};

}  // namespace mnk::base
