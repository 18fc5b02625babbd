// The number layer's way out: the handler the program installs.
#include <cstdlib>

#include "runtime/numbers/arithmetic.h"

namespace mnk::numbers {

namespace {
void ExitWithCode(uint16_t code, uint32_t) { std::_Exit(code & 0xFF); }
NumberStopHandler numberStop = ExitWithCode;
}  // namespace

void SetNumberStopHandler(NumberStopHandler handler) { numberStop = handler; }

void NumberStop(uint16_t code, uint32_t location) {
  numberStop(code, location);
  std::_Exit(code & 0xFF);  // a handler that returned
}

}  // namespace mnk::numbers
