// The integer arithmetic's stop.
#include "runtime/numbers/arithmetic.h"

namespace mnk::numbers {

void ArithmeticFault(unsigned status, uint32_t location) {
  NumberStop(FaultCode(status), location);
}

}  // namespace mnk::numbers
