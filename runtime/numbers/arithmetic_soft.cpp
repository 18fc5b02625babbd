// The integer arithmetic's stop.
#include "runtime/numbers/arithmetic.h"

void ArithmeticFault(unsigned status, uint32_t location) {
  NumberStop(FaultCode(status), location);
}
