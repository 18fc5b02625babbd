// What the terminal and batch hosts need under node that its C library
// lacks. A signal never runs on a stack of its own there: the alternate
// stack is accepted and not used.
#include <signal.h>

extern "C" int sigaltstack(const stack_t*, stack_t* old) {
  if (old) *old = stack_t{nullptr, SS_DISABLE, 0};
  return 0;
}
