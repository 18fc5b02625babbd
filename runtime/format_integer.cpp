// STUB
#include "runtime/format_number.h"
size_t FormatInteger(int32_t, char out[FormatIntegerMax]) { out[0] = '?'; return 1; }
