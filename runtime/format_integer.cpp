// Signed 32-bit integers to decimal text: "-" for negatives, no leading zeros.
// The magnitude is taken in unsigned arithmetic, so -2147483648 needs no
// special case.
#include "runtime/format_number.h"

size_t FormatInteger(int32_t v, char out[FormatIntegerMax]) {
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char reversed[10];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  if (v < 0) out[length++] = '-';
  while (count > 0) out[length++] = reversed[--count];
  return length;
}
