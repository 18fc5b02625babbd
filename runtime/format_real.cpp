// Real values to text: the fixed layout (c >= 0 decimals) and the floating
// layout (-c significant digits, c < 0).
//
// Rounding contract: the value is first turned into 18 decimal digits by
// extended arithmetic (a power-of-ten scaling, rounded to an integer, ties to
// even), and that digit string, not the value, is then rounded half up at the
// position the layout keeps: only the digit at that position decides. Both
// roundings are visible in the text; neither is a correctly rounded decimal
// conversion, and the text must not be produced by one.
#include <cmath>
#include <cstdint>

#include "runtime/format_number.h"
#include "runtime/powers_of_ten.h"
#include "runtime/real48.h"

namespace {
constexpr int DigitCount = 18;
constexpr int MaxDecimals = 18;  // the longest texts are 56 and 26 bytes
constexpr int64_t LargestDigitString = 999999999999999999;

// At most 18 digits; the digit at position j weighs 10^(exponent - j), and
// positions past `length` read as 0.
struct DigitString {
  char digits[DigitCount];
  int length;
  int exponent;
};

char DigitAt(const DigitString& s, int j) { return j < s.length ? s.digits[j] : '0'; }

// To an integer by the control word's rounding: nearest, ties to even.
long double RoundToInteger(long double x) {
  asm volatile("frndint" : "+t"(x));
  return x;
}

// An integral value to int64; an infinity or NaN gives the x87's indefinite
// integer, which is negative.
int64_t StoreInteger(long double x) {
  int64_t n;
  asm volatile("fistpll %0" : "=m"(n) : "t"(x) : "st");
  return n;
}

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Nine digits of n < 10^9, two at a time from the right.
void WriteNineDigits(uint32_t n, char* out) {
  for (int i = 7; i > 0; i -= 2) {
    uint32_t pair = n % 100;
    n /= 100;
    out[i] = DigitPairs[2 * pair];
    out[i + 1] = DigitPairs[2 * pair + 1];
  }
  out[0] = static_cast<char>('0' + n);
}

// Steps 2 to 5: the 18-digit string of a finite nonzero |v| with exponent e.
DigitString DigitsOf(long double magnitude, int e) {
  // 2. Decimal exponent estimate: floor(e * log10(2)), from below.
  int d0 = (e * 1233) >> 12;
  // 3. Scale to 18 integer digits, ties to even.
  long double w = RoundToInteger(ScaleByPowerOfTen(magnitude, static_cast<int16_t>(17 - d0)));
  // 4. The estimate can be one too small.
  DigitString s{{}, DigitCount, d0};
  if (w >= 1e18L) {
    w = w / 10.0L;
    s.exponent = d0 + 1;
  }
  // 5. Exactly 18 digits, leading zeros included. Only a value outside
  //    the finite range can leave 0..10^18-1; it saturates.
  int64_t n = StoreInteger(RoundToInteger(w));
  if (n < 0 || n > LargestDigitString) n = LargestDigitString;
  WriteNineDigits(static_cast<uint32_t>(n / 1000000000), s.digits);
  WriteNineDigits(static_cast<uint32_t>(n % 1000000000), s.digits + 9);
  return s;
}

// Step 7: keep k leading digits, half up on the digit at position k alone.
void RoundDigits(DigitString& s, int k) {
  if (k >= DigitCount) return;
  if (k < 0) {
    s.length = 0;
    return;
  }
  bool up = s.digits[k] >= '5';
  s.length = k;
  if (!up) return;
  int i = k - 1;
  for (; i >= 0 && s.digits[i] == '9'; i--) s.digits[i] = '0';
  if (i >= 0) {
    s.digits[i]++;
    return;
  }
  // The carry passed the first digit, or nothing was kept: a new leading 1.
  s.digits[0] = '1';
  s.length = 1;
  s.exponent++;
}

// Step 8: [-] integer digits [. c decimals].
size_t FixedLayout(const DigitString& s, bool negative, int c, char* out) {
  char* p = out;
  int d = s.exponent;
  if (negative) *p++ = '-';
  if (d < 0) *p++ = '0';
  for (int j = 0; j <= d; j++) *p++ = DigitAt(s, j);
  if (c > 0) {
    *p++ = '.';
    int zeros = d < 0 ? (-d - 1 < c ? -d - 1 : c) : 0;
    for (int j = 0; j < zeros; j++) *p++ = '0';
    int first = d < 0 ? 0 : d + 1;
    for (int j = first; j < first + c - zeros; j++) *p++ = DigitAt(s, j);
  }
  return size_t(p - out);
}

// Step 9: sign or blank, d[.ddd], E, sign, four exponent digits.
size_t FloatingLayout(const DigitString& s, bool negative, int n, char* out) {
  char* p = out;
  *p++ = negative ? '-' : ' ';
  *p++ = DigitAt(s, 0);
  if (n >= 2) {
    *p++ = '.';
    for (int j = 1; j < n; j++) *p++ = DigitAt(s, j);
  }
  *p++ = 'E';
  *p++ = s.exponent < 0 ? '-' : '+';
  // The extended range keeps |D| below 4940.
  unsigned d = static_cast<unsigned>(s.exponent < 0 ? -s.exponent : s.exponent);
  for (int i = 3; i >= 0; i--, d /= 10) p[i] = static_cast<char>('0' + d % 10);
  return size_t(p + 4 - out);
}
}  // namespace

size_t FormatReal(Ext v, int16_t c16, char out[FormatRealMax]) {
  MaskedArithmetic masked;
  // More than 18 decimals or significant digits would show nothing new.
  int c = c16 > MaxDecimals ? MaxDecimals : c16 < -MaxDecimals ? -MaxDecimals : c16;
  // 1. The sign bit decides the sign; a zero exponent field is a zero.
  ExtendedBits bits = BitsOf(v);
  bool negative = bits.signAndExponent & 0x8000;
  int exponentField = bits.signAndExponent & 0x7FFF;
  DigitString s{{}, 0, 0};
  if (exponentField != 0) {
    // 2-5. The 18 digits and the exponent of the first.
    s = DigitsOf(std::fabs(v.v), exponentField - 16383);
    // 6. Too many integer digits for the fixed layout.
    if (c >= 0 && s.exponent >= 36) c = -MaxDecimals;
    // 7. Round the string where the layout cuts it.
    RoundDigits(s, c >= 0 ? s.exponent + 1 + c : -c);
  }
  // 8, 9.
  return c >= 0 ? FixedLayout(s, negative, c, out) : FloatingLayout(s, negative, -c, out);
}
