// FormatReal on arbitrary six-byte Real48 patterns (as the program writes
// them: width 10, 4 decimals) and on arbitrary extended values with any
// decimals count. Checked:
//  - the layout: fixed "[-]digits[.c decimals]" with no leading zero, at most
//    36 integer digits and only zeros past the 18th significant digit; or
//    floating "[ |-]d[.ddd]E(+|-)dddd" with min(-c, 18) digits; at most 56
//    bytes; the caller's floating-point modes kept and no flag left pending;
//  - the digits: the text read back by ParseReal lies within half a unit of
//    its last printed place of the value, plus 2^-54 of the value for the
//    roundings of the 18-digit string and of the reading; a Real48 never
//    shows a leading 0 digit in the floating layout;
//  - the round trip of a Real48 through its text, ParseReal and
//    ExtendedToReal48. The fixed layout with 4 decimals is off by at most
//    0.00005 (+ the tiny relative error above); a Real48 with 2^e <= |v| <
//    2^(e+1) is told apart from its neighbours when that error is below
//    half the gap to the nearer of them, 2^(e-41) (the gap below a power of
//    two is the smaller one). 0.00005 < 2^(e-41) holds from e = 27 on, so
//    every Real48 of magnitude 2^27 (about 1.34e8) or more, including the
//    floating layout's 18 digits, must come back as the same six bytes.
//    Below that, 4 decimals cannot tell the neighbours apart, and only the
//    digit bound holds;
//  - the bytes: the text equals that of the reference, a plain x87
//    rendering of the steps (X87ReferenceFormat below), so that the integer
//    fast paths of the writer give exactly the digits of the extended
//    arithmetic they stand in for; so does the entry that formats a stored
//    value from its six bytes, on the pattern, on the tie at the fifth
//    decimal it picks and on the neighbours of both, and its field
//    right-aligned in a width.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "runtime/error_stop.h"
#include "runtime/numbers/format_number.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/powers_of_ten.h"
#include "runtime/numbers/real48.h"

using namespace mnk::runtime;

namespace {
struct Stopped {
  int status;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Ext Abs(Ext x) { return x.v < 0 ? Ext{0.0L} - x : x; }

// Checks the shape of the text; returns the decimal places it shows after
// the point (fixed layout) or, for the floating layout, minus the number of
// significant digits.
int CheckLayout(std::string_view t, bool negative, int c) {
  FUZZ_CHECK(t.size() <= FormatRealMax);
  int decimals = c > 18 ? 18 : c;
  int digits = c < -18 ? 18 : -c;
  if (t.size() >= 8 && t[t.size() - 6] == 'E') {
    // Floating: chosen by c < 0, or by 36 integer digits and more.
    FUZZ_CHECK(t[0] == (negative ? '-' : ' '));
    if (c >= 0) digits = 18;
    FUZZ_CHECK(t.size() == (digits >= 2 ? 8u + digits : 8u));
    FUZZ_CHECK(IsDigit(t[1]));
    if (digits >= 2) FUZZ_CHECK(t[2] == '.');
    for (int j = 3; j < 2 + digits; j++) FUZZ_CHECK(IsDigit(t[j]));
    std::string_view e = t.substr(t.size() - 5);
    FUZZ_CHECK(e[0] == '+' || e[0] == '-');
    for (int j = 1; j < 5; j++) FUZZ_CHECK(IsDigit(e[j]));
    if (c >= 0) FUZZ_CHECK(e[0] == '+' && std::stoi(std::string(e.substr(1))) >= 36);
    return -digits;
  }
  FUZZ_CHECK(c >= 0);
  size_t i = 0;
  if (negative) FUZZ_CHECK(t[i++] == '-');
  size_t start = i;
  while (i < t.size() && IsDigit(t[i])) i++;
  size_t integerDigits = i - start;
  FUZZ_CHECK(integerDigits >= 1 && integerDigits <= 36);
  FUZZ_CHECK(integerDigits == 1 || t[start] != '0');
  if (decimals > 0) {
    FUZZ_CHECK(i < t.size() && t[i] == '.');
    FUZZ_CHECK(t.size() - i - 1 == size_t(decimals));
    for (size_t j = i + 1; j < t.size(); j++) FUZZ_CHECK(IsDigit(t[j]));
  } else {
    FUZZ_CHECK(i == t.size());
  }
  // Only 18 significant digits are ever shown.
  size_t first = t.find_first_of("123456789");
  if (first != std::string_view::npos) {
    int significant = 0;
    for (size_t j = first; j < t.size(); j++) {
      if (!IsDigit(t[j])) continue;
      if (++significant > 18) FUZZ_CHECK(t[j] == '0');
    }
  }
  return decimals;
}

// Reads the text back; the digits must be within the bound described above.
std::optional<Ext> CheckDigits(std::string_view t, Ext v, int shown) {
  std::string_view number = t[0] == ' ' ? t.substr(1) : t;
  std::optional<Ext> p = ParseReal(number);
  if (!p) return p;  // beyond the extended range once rounded: nothing to compare
  Ext magnitude = Abs(v);
  Ext roundings = magnitude / Ext{18014398509481984.0L};  // 2^54
  Ext half;
  if (shown >= 0) {
    half = ScaleByPowerOfTen(Ext{0.5L}, static_cast<int16_t>(-shown));
  } else {
    // Half a unit of the last of n digits, by the exponent the text shows.
    // Far below the Real48 range the exponent estimate floor(e * 1233 /
    // 4096) can be one too high, and the text then starts with a 0 digit:
    // one significant digit fewer, which this bound follows.
    int d = std::stoi(std::string(t.substr(t.size() - 5)));
    half = ScaleByPowerOfTen(Ext{0.5L}, static_cast<int16_t>(d + 1 + shown));
  }
  if (!(Abs(*p - v).v <= (half + roundings).v)) {
    std::fprintf(stderr, "text \"%.*s\" of %.21Lg reads back as %.21Lg\n", int(t.size()), t.data(),
                 v.v, p->v);
    FUZZ_CHECK(!"the digits are within half a unit of the last place shown");
  }
  return p;
}

// The reference, not the program's code: the writing steps as plain x87
// code in the masked environment, one operation each: the
// estimate floor(e * 1233 / 4096), the scaling to 18 digits, rounding to an
// integer (ties to even), the division by ten when there are 19, then the
// half-up rounding on the digit string and the two layouts. Decimals counts
// beyond 18 are taken as 18, as the writer does.
long double Rint(long double x) {
  asm("frndint" : "+t"(x));
  return x;
}

std::string X87ReferenceFormat(Ext value, int c) {
  MaskedArithmetic masked;
  c = c > 18 ? 18 : c < -18 ? -18 : c;
  ExtendedBits bits = BitsOf(value);
  bool negative = bits.signAndExponent & 0x8000;
  int field = bits.signAndExponent & 0x7FFF;
  std::string digits;
  int d = 0;
  if (field != 0) {
    int e = field - 16383;
    int d0 = (e * 1233) >> 12;  // an arithmetic shift floors
    long double magnitude = negative ? -value.v : value.v;
    long double w = Rint(ScaleByPowerOfTen(Ext{magnitude}, static_cast<int16_t>(17 - d0)).v);
    d = d0;
    if (w >= 1e18L) {
      w = w / 10.0L;
      d = d0 + 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%018lld", static_cast<long long>(Rint(w)));
    digits = text;
    if (c >= 0 && d >= 36) c = -18;
    int k = c >= 0 ? d + 1 + c : -c;
    if (k < 0) {
      digits.clear();
    } else if (k < 18) {
      bool up = digits[k] >= '5';
      digits.resize(k);
      if (up) {
        int i = k - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
          digits[i]++;
        } else {
          digits = "1";
          d++;
        }
      }
    }
  }
  auto at = [&](int j) { return j < int(digits.size()) ? digits[j] : '0'; };
  std::string out;
  if (c >= 0) {
    if (negative) out += '-';
    if (d < 0) out += '0';
    for (int j = 0; j <= d; j++) out += at(j);
    if (c > 0) {
      out += '.';
      int zeros = d < 0 ? std::min(-d - 1, c) : 0;
      out.append(zeros, '0');
      int first = d < 0 ? 0 : d + 1;
      for (int j = first; j < first + c - zeros; j++) out += at(j);
    }
  } else {
    out += negative ? '-' : ' ';
    out += at(0);
    if (-c >= 2) {
      out += '.';
      for (int j = 1; j < -c; j++) out += at(j);
    }
    char exponent[8];
    std::snprintf(exponent, sizeof exponent, "E%c%04d", d < 0 ? '-' : '+', d < 0 ? -d : d);
    out += exponent;
  }
  return out;
}

std::string Format(Ext v, int16_t c) {
  char out[FormatRealMax + 8];
  unsigned short before = ControlWord();
  ClearStatusFlags();  // the checks' own arithmetic leaves inexact behind
  size_t n = FormatReal(v, c, out);
  FUZZ_CHECK(ControlWord() == before);
  FUZZ_CHECK((StatusWord() & 0x3F) == 0);
  FUZZ_CHECK(n <= FormatRealMax);
  return std::string(out, n);
}

std::string Format48(Real48 r, int16_t c) {
  char out[FormatRealMax + 8];
  unsigned short before = ControlWord();
  asm volatile("fnclex");
  size_t n = FormatReal48(r, c, out);
  FUZZ_CHECK(ControlWord() == before);
  FUZZ_CHECK((StatusWord() & 0x3F) == 0);
  FUZZ_CHECK(n <= FormatRealMax);
  return std::string(out, n);
}

Real48 FromRaw(uint64_t raw) {
  Real48 r;
  for (int i = 0; i < 6; i++) r.bytes[i] = static_cast<uint8_t>(raw >> (8 * i));
  return r;
}

// The stored value's own entry, which takes 4 decimals below 2^43 in
// integers alone, against the steps: the pattern, its neighbours one and
// two units of the fraction away, and the tie at the fifth decimal (an odd
// multiple of 1/32) that the pattern's fraction picks, with its neighbours.
void CheckStoredEntry(Real48 r, int16_t c) {
  uint64_t raw = Real48Raw(r);
  uint64_t odd = (raw >> 8) % (uint64_t(1) << (raw % 41)) * 2 + 1;
  Real48 tie = ExtendedToReal48(Ext{static_cast<long double>(odd) / 32.0L});
  uint64_t tieRaw = Real48Raw(tie) | (raw & (uint64_t(1) << 47));
  for (uint64_t base : {raw, tieRaw})
    for (int step = -2; step <= 2; step++) {
      Real48 n = FromRaw(base + uint64_t(int64_t(step)) * 256);
      std::string expected = X87ReferenceFormat(Real48ToExtended(n), 4);
      if (Format48(n, 4) != expected) {
        std::fprintf(stderr, "bytes %012llx: \"%s\", by the steps \"%s\"\n",
                     static_cast<unsigned long long>(Real48Raw(n)), Format48(n, 4).c_str(),
                     expected.c_str());
        FUZZ_CHECK(!"the stored value's text is that of the steps");
      }
    }
  FUZZ_CHECK(Format48(r, c) == X87ReferenceFormat(Real48ToExtended(r), c));
  // The field made at once: the text after the blanks up to the width.
  int16_t width = static_cast<int16_t>(raw >> 40 & 0x1F);
  char field[Real48FieldRoom];
  size_t n = FormatReal48Field(r, 4, width, field);
  if (n != 0) {
    std::string text = Format48(r, 4);
    std::string blanks(text.size() < size_t(width) ? size_t(width) - text.size() : 0, ' ');
    FUZZ_CHECK(std::string(field, n) == blanks + text);
  }
}

void CheckReal48(Real48 r) {
  Ext v = Real48ToExtended(r);
  bool negative = r.bytes[0] != 0 && (r.bytes[5] & 0x80);
  std::string t = Format(v, 4);
  FUZZ_CHECK(t == X87ReferenceFormat(v, 4));
  if (r.bytes[0] == 0) FUZZ_CHECK(t == "0.0000");
  int shown = CheckLayout(t, negative, 4);
  std::optional<Ext> p = CheckDigits(t, v, shown);
  FUZZ_CHECK(p.has_value());
  if (shown < 0) FUZZ_CHECK(t[1] != '0');
  int e = int(r.bytes[0]) - 129;
  if (r.bytes[0] != 0 && e >= 27) FUZZ_CHECK(ExtendedToReal48(*p) == r);
}

void CheckExtended(const uint8_t* bytes, int16_t c) {
  Ext v{0.0L};
  std::memcpy(&v.v, bytes, 10);
  ExtendedBits bits = BitsOf(v);
  int field = bits.signAndExponent & 0x7FFF;
  bool negative = bits.signAndExponent & 0x8000;
  std::string t = Format(v, c);
  // Infinities, NaNs and the patterns without an integer bit are no
  // values: only the length, the modes and the absence of faults count.
  bool valid = field != 0x7FFF && (field == 0 || (bits.significand >> 63));
  if (!valid) return;
  if (t != X87ReferenceFormat(v, c)) {
    std::fprintf(stderr, "c %d: \"%s\", by the steps \"%s\"\n", c, t.c_str(),
                 X87ReferenceFormat(v, c).c_str());
    FUZZ_CHECK(!"the text is that of the steps on the x87");
  }
  int shown = CheckLayout(t, negative, c);
  if (field == 0) {
    FUZZ_CHECK(t.find_first_of("123456789") == std::string::npos);
    return;
  }
  // Near the ends of the extended range the scaling itself under- or
  // overflows; the digits are checked inside it.
  if (field < 200 || field > 0x7FFF - 200) return;
  CheckDigits(t, v, shown);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t in[18] = {};
  std::memcpy(in, data, size < sizeof in ? size : sizeof in);
  InitArithmetic();
  SetEndHooks({[](const char*, size_t) {}, [](int status) { throw Stopped{status}; }});
  try {
    Real48 r;
    std::memcpy(r.bytes.data(), in, 6);
    CheckReal48(r);
    int16_t c = static_cast<int16_t>(in[16] | (in[17] << 8));
    CheckStoredEntry(r, c);
    CheckExtended(in + 6, c);
    CheckExtended(in + 6, 4);
    CheckExtended(in + 6, -18);
  } catch (const Stopped& stop) {
    std::fprintf(stderr, "the checks stopped the program with %d\n", stop.status);
    std::abort();
  }
  return 0;
}
