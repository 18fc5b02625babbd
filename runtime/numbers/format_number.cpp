// Real values to text: the fixed layout (decimals >= 0 after the point)
// and the floating layout (-decimals significant digits, decimals < 0).
//
// Rounding contract: the value is first turned into 18 decimal digits by
// extended arithmetic (a power-of-ten scaling, rounded to an integer, ties to
// even), and that digit string, not the value, is then rounded half up at the
// position the layout keeps: only the digit at that position decides. Both
// roundings are visible in the text; neither is a correctly rounded decimal
// conversion, and the text must not be produced by one.
//
// Speed: for every scaling exponent up to 63 (the whole Real48 range) those
// extended roundings are reproduced exactly in integer arithmetic, and the
// usual fixed layouts are rounded on the 18-digit number rather than on its
// string; the extended arithmetic runs only for the far ends of its range.
//
// Steps of FormatReal:
// 1. Sign: the sign bit decides the sign; a zero exponent field is a zero,
//    with no digits;
// 2. Estimate: the decimal exponent D0 = floor(e * 1233 / 4096) of the
//    binary exponent e;
// 3. Scale: |v| * 10^(17 - D0), rounded to an integer, ties to even;
// 4. Correct: the estimate can be one too small: an integer from 10^18 on
//    is divided by ten, and D = D0 + 1 (else D = D0);
// 5. Digits: that to an integer again, N, saturated to eighteen 9s outside
//    0..10^18-1, and its string of exactly 18 digits, the first weighing
//    10^D;
// 6. Too long: 36 or more integer digits take the floating layout with 18
//    digits instead of the fixed one;
// 7. Cut: keep the digits up to where the layout cuts, half up on the digit
//    at the cut alone;
// 8. Fixed layout: [-] integer digits [. the decimals' digits];
// 9. Floating layout: sign or blank, d[.ddd], E, sign, four exponent digits.
#include "runtime/numbers/format_number.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/numbers/powers_of_ten.h"
#include "runtime/numbers/real48.h"

namespace mnk::numbers {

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

// N of step Digits and the exponent D of its first digit.
struct DigitNumber {
  int64_t n;
  int exponent;
};

// Steps Scale, Correct and Digits in the extended arithmetic, for any
// finite nonzero |v|.
DigitNumber DigitsByExtended(Ext magnitude, int d0) {
  MaskedArithmetic masked;
  // 3. Scale.
  Ext w = RoundToInteger(ScaleByPowerOfTen(magnitude, static_cast<int16_t>(17 - d0)));
  // 4. Correct.
  DigitNumber d{0, d0};
  if (GreaterOrEqual(w, ExtendedFromUint64(1000000000000000000))) {
    w = MaskedDivide(w, ExtendedFromUint64(10));
    d.exponent = d0 + 1;
  }
  // 5. Digits: an infinity or NaN, from outside the finite range, gives a
  //    negative indefinite integer.
  d.n = StoreInteger(RoundToInteger(w));
  return d;
}

// Steps Scale, Correct and Digits in integers, with the same result bit for
// bit, when the scaling is one ScaleFields serves; false otherwise.
// ScaleFields gives w of step Scale exactly as the extended arithmetic
// does; what follows is exact integer work:
// - to an integer, ties to even: the bits of w below its units decide, as
//   the rounding to an integer decides;
// - w / 10 of step Correct has at most 61 integer bits, so its 64-bit rounding
//   moves it by at most 2^-4, while its fraction r/10 lies at least 0.1
//   from 1/2 and from the next integer unless r is 0 or 5, where it is
//   exact: rounding the exact quotient half to even gives the same N.
bool DigitsInIntegers(ExtendedBits bits, int d0, DigitNumber& d) {
  int scale = 17 - d0;
  if (!(bits.significand & IntegerBit) || scale > FieldScaleLimit || scale < -FieldScaleLimit)
    return false;
  Unpacked w = ScaleFields({bits.significand, LowestBitExponent(bits.Field())}, scale);
  if (w.exponent > 0 || w.exponent <= -64) return false;  // keeps the shifts in range
  uint64_t whole = w.significand;
  if (w.exponent < 0) {
    whole = w.significand >> -w.exponent;
    uint64_t rest = w.significand << (64 + w.exponent);  // the fraction, left-aligned
    whole += RoundsUpHalfEven(whole, rest);
  }
  d = {static_cast<int64_t>(whole), d0};
  if (whole >= 1000000000000000000) {
    uint64_t q = whole / 10, r = whole % 10;
    d = {static_cast<int64_t>(q + (r > 5 || (r == 5 && (q & 1)))), d0 + 1};
  }
  return true;
}

// The binary exponents of the extended format's nonzero values.
constexpr int LowestBinaryExponent = 1 - ExtendedBias - (ExtendedSignificandBits - 1);
constexpr int HighestBinaryExponent = ExtendedMaxField - ExtendedBias;

// floor(e * 1233 / 4096), an arithmetic shift flooring, for e within the
// extended format's binary exponents (where e * 1233 cannot overflow). It
// is floor(e * log10(2)) for |e| <= 680, every Real48 exponent and every bit
// length of an integer among them (checked below); beyond, it may be one
// above that for e < 0 and one below for e > 0.
constexpr int DecimalExponentEstimate(int e) {
  assert(e >= LowestBinaryExponent && e <= HighestBinaryExponent);
  return (e * 1233) >> 12;
}

// floor(e * log10(2)) by a 15-digit log10(2), exact for these |e|: e * log10(2)
// stays well over 10^-12 away from every integer but 0.
constexpr bool EstimateIsFloorLog10Of2(int limit) {
  constexpr int64_t Log10Of2 = 301029995663981, One = 1000000000000000;
  for (int e = -limit; e <= limit; e++) {
    int64_t x = int64_t(e) * Log10Of2;
    int64_t floor = x / One - (x % One < 0);
    if (DecimalExponentEstimate(e) != floor) return false;
  }
  return true;
}
static_assert(EstimateIsFloorLog10Of2(680));

// Steps Estimate to Digits: N and D of a finite nonzero v.
DigitNumber DigitNumberOf(Ext v, ExtendedBits bits) {
  // 2. Estimate.
  int d0 = DecimalExponentEstimate(bits.Exponent());
  DigitNumber d;
  if (!DigitsInIntegers(bits, d0, d)) d = DigitsByExtended(Magnitude(v), d0);
  // 5. Digits: only a value outside the finite range can leave
  //    0..10^18-1; it saturates.
  if (d.n < 0 || d.n > LargestDigitString) d.n = LargestDigitString;
  return d;
}

// Step Digits' string: N with exactly 18 digits, leading zeros included.
void WriteDigitString(DigitNumber d, DigitString& s) {
  s.length = DigitCount;
  s.exponent = d.exponent;
  WriteNineDigits(static_cast<uint32_t>(d.n / 1000000000), s.digits);
  WriteNineDigits(static_cast<uint32_t>(d.n % 1000000000), s.digits + 9);
}

// Step Cut: keep k leading digits, half up on the digit at position k alone.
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

// Step Fixed layout.
size_t FixedLayout(const DigitString& s, bool negative, int decimals, char* out) {
  char* p = out;
  int d = s.exponent;
  if (negative) *p++ = '-';
  if (d < 0) *p++ = '0';
  for (int j = 0; j <= d; j++) *p++ = DigitAt(s, j);
  if (decimals > 0) {
    *p++ = '.';
    int zeros = d < 0 ? (-d - 1 < decimals ? -d - 1 : decimals) : 0;
    for (int j = 0; j < zeros; j++) *p++ = '0';
    int first = d < 0 ? 0 : d + 1;
    for (int j = first; j < first + decimals - zeros; j++) *p++ = DigitAt(s, j);
  }
  return size_t(p - out);
}

constexpr uint64_t TenTo[20] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000,
                                100000000000,
                                1000000000000,
                                10000000000000,
                                100000000000000,
                                1000000000000000,
                                10000000000000000,
                                100000000000000000,
                                1000000000000000000,
                                10000000000000000000u};

// x / 10^j, each case a division by a constant, which the compiler does by
// a multiplication: a division by a variable costs several times more.
uint64_t DivideByTenTo(uint64_t x, int j) {
  switch (j) {
    case 0: return x;
    case 1: return x / TenTo[1];
    case 2: return x / TenTo[2];
    case 3: return x / TenTo[3];
    case 4: return x / TenTo[4];
    case 5: return x / TenTo[5];
    case 6: return x / TenTo[6];
    case 7: return x / TenTo[7];
    case 8: return x / TenTo[8];
    case 9: return x / TenTo[9];
    case 10: return x / TenTo[10];
    case 11: return x / TenTo[11];
    case 12: return x / TenTo[12];
    case 13: return x / TenTo[13];
    case 14: return x / TenTo[14];
    case 15: return x / TenTo[15];
    case 16: return x / TenTo[16];
    case 17: return x / TenTo[17];
    default: return x / TenTo[18];
  }
}

// The number of decimal digits of x, at least 1.
int DecimalLength(uint64_t x) {
  // x has `estimate` or estimate + 1 digits, by its bit length.
  int estimate = DecimalExponentEstimate(64 - __builtin_clzll(x | 1));
  return estimate + (x >= TenTo[estimate]) + (x == 0);
}

// The last `count` digits of x, leading zeros included, ending before `end`.
void WriteDigitsBefore(uint64_t x, int count, char* end) {
  for (; count >= 2; count -= 2, x /= 100) {
    unsigned pair = static_cast<unsigned>(x % 100);
    *--end = DigitPairs[2 * pair + 1];
    *--end = DigitPairs[2 * pair];
  }
  if (count) *--end = static_cast<char>('0' + x % 10);
}

// Steps Cut and Fixed layout when the fixed layout cuts the string at k <= 17 (every
// magnitude below 10^13 with 4 decimals), on the number N instead of its
// digits. The k kept digits, their last one weighing 10^-decimals, are the number
// R = N / 10^(18 - k), cut, plus one when the digit at position k, alone,
// is 5 or more; a carry past the first digit is R reaching 10^k, the new
// leading 1 of step Cut; k < 0 keeps nothing, R = 0. R written with at least
// decimals + 1 digits is then the layout's digits: those before the last decimals are the
// integer digits (a single 0 when D < 0, since then R < 10^decimals), the last decimals
// are the decimals, zeros after the point included.
size_t FixedFromNumber(uint64_t n, int k, bool negative, int decimals, char* out) {
  uint64_t r = 0;
  if (k >= 0) {
    uint64_t withDecider = DivideByTenTo(n, DigitCount - 1 - k);
    r = withDecider / 10 + (withDecider % 10 >= 5);
  }
  uint64_t whole = DivideByTenTo(r, decimals), fraction = r - whole * TenTo[decimals];
  int wholeDigits = DecimalLength(whole);
  char* p = out;
  if (negative) *p++ = '-';
  WriteDigitsBefore(whole, wholeDigits, p + wholeDigits);
  p += wholeDigits;
  if (decimals > 0) {
    *p++ = '.';
    WriteDigitsBefore(fraction, decimals, p + decimals);
    p += decimals;
  }
  return size_t(p - out);
}

// Four decimals of a stored value below 2^43, from its 40-bit significand
// alone: R = floor(|v| * 10^4 + 1/2), exactly, and R's digits with the
// point before the last four. This is the text of steps Estimate to Fixed
// layout, as follows.
//
// Let |v| = m * 2^q with 2^39 <= m < 2^40 and 2^k <= |v| < 2^(k+1), k =
// q + 39 <= 42, so that |v| < 10^13 and D <= 12; let s = 13 - D >= 1.
// Steps Cut and Fixed layout show R' = floor(N / 10^s) + [the digit below those >= 5] =
// floor((N + 10^s / 2) / 10^s), N's digits weighing 10^(D-17); a carry
// into a new digit, and k < 0 (N / 10^s < 1/10), are R' as well. The exact
// value gives R = floor((X + 10^s / 2) / 10^s), X = |v| * 10^(17-D) being
// the real number that N stands for.
// (a) N is within 1 of X. Step Scale scales by 10^(17-D0), 5 <= 17-D0 <= 56:
//     at most four rounded products and one rounded table factor, each off
//     by at most 2^-64 relatively, so w is within 5.01 * 2^-64 of X
//     relatively. Without step Correct's division X < 10^18 + 1, w lies within
//     0.28 of X and N, w rounded, within 0.78. With it, 10 X < 2.01 *
//     10^18, step Scale's integer lies within 0.5 + 0.55 of 10 X, its quotient
//     by ten within 0.105 + 2^-5 of X, and N within 0.64.
// (b) R' != R needs a boundary B = (n + 1/2) * 10^s with X < B <= N or
//     N < B <= X. B is an integer (s >= 1), and so is N: the second would
//     put X at least 1 above N. So X < B <= N, B - X < 1, and
//     n + 1/2 - 10^-s < |v| * 10^4 < n + 1/2. (An exact tie, X = B, is an
//     integer, and N = B: by (a) w lies within 0.28 of it, or step
//     Correct's quotient within 0.14.)
// (c) |v| * 10^4 = m * 5^4 * 2^(q+4) is an integer when q >= -4, otherwise
//     a multiple of 2^(q+4) = 2^(k-35); below a tie it lies at least
//     min(1/2, 2^(k-35)) away. But N >= 10^17 and (a) give 10^D < |v| *
//     (1 + 10^-16) < 2^(k+1) * (1 + 10^-16), so 10^-s = 10^D / 10^13 <
//     2^(k-35) / 145, and 10^-s <= 1/10: nothing lies in the window of (b),
//     and R' = R.
constexpr unsigned FourDecimalsExponentLimit = Real48Bias + 42;  // |v| < 2^43

// The sixteen ASCII digits of high * 10^8 + low (each below 10^8), leading
// zeros included, as two words of eight, the first digit in the lowest
// byte: each half split into halves of four digits in 32-bit lanes, each of
// those into pairs in 16-bit lanes and each pair into digits in bytes, a
// division by a constant per step for all lanes at once.
struct SixteenDigitText {
  uint64_t high, low;
};

#if defined(__SSE2__)
// Every x86-64 has SSE2: the two words go through the steps side by side,
// in the halves of one register, by the products the vector unit has:
// x / 10^4 = x * 0xD1B71759 >> 45 (32 by 32 bits) for x < 10^8, x / 100 =
// (x * 5243 >> 16) >> 3 and x / 10 = x * 6554 >> 16 (the high halves of
// 16-bit products) for x < 10^4 and x < 100, each exact in its range; the
// upper 16 bits of a 32-bit lane meet a zero factor and stay zero.
SixteenDigitText SixteenDigits(uint64_t high, uint64_t low) {
  __m128i v = _mm_set_epi64x(int64_t(low), int64_t(high));
  __m128i q = _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi32(int(0xD1B71759))), 45);
  __m128i r = _mm_sub_epi64(v, _mm_mul_epu32(q, _mm_set1_epi32(10000)));
  __m128i halves = _mm_or_si128(q, _mm_slli_epi64(r, 32));
  __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi32(5243)), 3);
  __m128i below = _mm_sub_epi16(halves, _mm_mullo_epi16(hundreds, _mm_set1_epi32(100)));
  __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(below, 16));
  __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  __m128i digits = _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi8('0'));
  return {uint64_t(_mm_cvtsi128_si64(digits)),
          uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)))};
}
#else
// Elsewhere in the lanes of a 64-bit word, one word at a time: x * 10486 >>
// 20 is x / 100 and x * 103 >> 10 is x / 10 in the ranges they meet, and no
// lane overflows.
uint64_t EightDigits(uint64_t x) {
  uint64_t halves = x / 10000 | (x % 10000) << 32;
  uint64_t high = (halves * 10486 >> 20) & 0x0000007F0000007F;
  uint64_t pairs = ((halves - 100 * high) << 16) + high;
  uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000F;
  return ((pairs - 10 * tens) << 8) + tens + 0x3030303030303030;
}

SixteenDigitText SixteenDigits(uint64_t high, uint64_t low) {
  return {EightDigits(high), EightDigits(low)};
}
#endif

// R of the comment above for a nonzero exponent byte below the limit.
uint64_t TenThousandths(uint64_t raw, unsigned exponent) {
  uint64_t m = Real48Significand(raw);
  uint64_t scaled = m * 10000;  // below 2^54
  int q = int(exponent) - Real48Bias - Real48FractionBits;
  if (q >= 0) return scaled << q;  // q <= 3: below 2^57
  if (q <= -64) return 0;
  return (scaled + (uint64_t(1) << (-q - 1))) >> -q;
}

// Up to this R the text takes the two conversions below (12 whole digits).
constexpr uint64_t FourDecimalsDigitLimit = 10000000000000000;

// R < 10^16 as text, after blanks up to `width` (at most
// Real48FieldWidthMax). No branch on the length: the leading zeros are
// shifted out of the digits, and the pieces are stored at fixed sizes,
// overlapping. The last eight digits (four whole, four decimals) and the
// eight before them are made side by side, by SixteenDigits.
size_t FourDecimals(uint64_t r, bool negative, int width, char* out) {
  uint64_t high = r / 100000000;
  SixteenDigitText digits = SixteenDigits(high, r - high * 100000000);
  uint64_t low = digits.low;
  int length = DecimalLength(r);
  int whole = length > 5 ? length - 4 : 1;
  int blanks = width - (negative + whole + 5);
  std::memset(out, ' ', Real48FieldWidthMax);
  char* p = out + (blanks > 0 ? blanks : 0);
  *p = '-';
  p += negative;
  if (high != 0) {
    uint64_t first = digits.high >> 8 * (16 - length);
    std::memcpy(p, &first, 8);
    std::memcpy(p + length - 8, &low, 4);
  } else {
    uint32_t units = uint32_t(low) >> 8 * (4 - whole);
    std::memcpy(p, &units, 4);
  }
  p += whole;
  uint64_t decimals = '.' | (low >> 32) << 8;
  std::memcpy(p, &decimals, 8);
  return size_t(p + 5 - out);
}

// R of a stored value, when the four decimals take the integer path.
bool FourDecimalsPath(uint64_t raw, int decimals, uint64_t& r) {
  unsigned exponent = Real48Exponent(raw);
  if (decimals != 4 || exponent > FourDecimalsExponentLimit) return false;
  r = exponent != 0 ? TenThousandths(raw, exponent) : 0;
  return r < FourDecimalsDigitLimit;
}

// The sign shows also when the value shows as zero.
bool Negative(uint64_t raw) { return Real48Exponent(raw) != 0 && Real48Negative(raw); }

// Step Floating layout.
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

// Only a value that the integer steps do not serve runs in the extended
// arithmetic, in the masked environment, which restores the caller's modes and clears the flags
// on leaving; the integer steps touch neither.
size_t FormatReal(Ext v, int16_t decimalsAsked, char out[FormatRealMax]) {
  // More than 18 decimals or significant digits would show nothing new.
  int decimals = decimalsAsked > MaxDecimals    ? MaxDecimals
                 : decimalsAsked < -MaxDecimals ? -MaxDecimals
                                                : decimalsAsked;
  // 1. Sign.
  ExtendedBits bits = BitsOf(v);
  bool negative = bits.Negative();
  DigitString s{{}, 0, 0};
  if (bits.Field() != 0) {
    // 2.-5. Estimate to Digits: N and the exponent of its first digit.
    DigitNumber d = DigitNumberOf(v, bits);
    // The fixed layout cutting within the 18 digits, in integers.
    if (decimals >= 0 && d.exponent + 1 + decimals < DigitCount)
      return FixedFromNumber(uint64_t(d.n), d.exponent + 1 + decimals, negative, decimals, out);
    WriteDigitString(d, s);
    // 6. Too long.
    if (decimals >= 0 && s.exponent >= 36) decimals = -MaxDecimals;
    // 7. Cut.
    RoundDigits(s, decimals >= 0 ? s.exponent + 1 + decimals : -decimals);
  }
  // 8., 9. Fixed layout or Floating layout.
  return decimals >= 0 ? FixedLayout(s, negative, decimals, out)
                       : FloatingLayout(s, negative, -decimals, out);
}

size_t FormatReal48(Real48 r, int16_t decimals, char out[FormatRealMax]) {
  uint64_t raw = Real48Raw(r), t;
  if (FourDecimalsPath(raw, decimals, t)) return FourDecimals(t, Negative(raw), 0, out);
  return FormatReal(Real48ToExtended(r), decimals, out);
}

size_t FormatReal48Field(Real48 r, int16_t decimals, int16_t width, char out[Real48FieldRoom]) {
  uint64_t raw = Real48Raw(r), t;
  if (width > Real48FieldWidthMax || !FourDecimalsPath(raw, decimals, t)) return 0;
  return FourDecimals(t, Negative(raw), width, out);
}

// Signed 32-bit integers to decimal text: "-" for negatives, no leading zeros.
// The magnitude is taken in unsigned arithmetic, so -2147483648 needs no
// special case.
size_t FormatInteger(int64_t v, char out[FormatIntegerMax]) {
  uint64_t magnitude = v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char reversed[FormatIntegerMax];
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

}  // namespace mnk::numbers
