// STUB
#include "runtime/format_number.h"
size_t FormatReal(Ext, int16_t, char out[FormatRealMax]) { out[0] = '?'; return 1; }
