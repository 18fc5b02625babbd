// The shortest decimal of a stored value, by the program's own reading.
//
// Contract: the text has the fewest significant digits of all decimals that
// ParseReal and the rounding to Real48 turn back into the value's six bytes.
// The reading is not correctly rounded (its powers of ten beyond 10^27 are
// rounded), so each candidate is tried by reading it, not by an error bound.
//
// With n digits, the only candidates are the two n-digit decimals around the
// exact value: its digits cut after the n-th (toward zero) and that plus one
// unit in the n-th place (away from zero). Reading is monotone in the digits
// and off the exact decimal by far less than half a unit of the stored
// format, so when any n-digit decimal reads back, one of these two does.
//
// Steps:
// 1. Zero: "0";
// 2. Exact: the value's exact decimal digits;
// 3. Search: for n = 1, 2, ...: the two candidates of n digits, each laid
//    out and read back; the first n where one or both read back ends the
//    search. 14 digits always do; the search goes on to 17 all the same;
// 4. Choose: of two that read back, the nearer to the exact value (the
//    digits after the cut decide), on a tie the even last digit;
// 5. Layout: plain for exponents -4 to 15, else with an exponent.
#include "runtime/numbers/shortest_decimal.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "runtime/numbers/exact_decimal.h"
#include "runtime/numbers/parse_number.h"

namespace mnk::numbers {

namespace {
constexpr int MaxDigits = 17;
constexpr int PlainLowest = -4, PlainHighest = 15;

// n significant digits (the last nonzero) and the exponent of the first.
struct Candidate {
  char digits[MaxDigits + 1];
  int count;
  int exponent;
};

// Step 3's two candidates: the cut, and the cut plus one unit in its last
// place (a carry through nines gives one digit fewer and a higher exponent).
Candidate Cut(const ExactDecimal& d, int n) {
  Candidate c;
  c.count = n < d.count ? n : d.count;
  std::memcpy(c.digits, d.digits, size_t(c.count));
  c.exponent = d.pointPosition - 1;
  while (c.count > 1 && c.digits[c.count - 1] == '0') c.count--;
  return c;
}

Candidate UnitUp(const ExactDecimal& d, int n) {
  Candidate c;
  std::memcpy(c.digits, d.digits, size_t(n));
  c.count = n;
  c.exponent = d.pointPosition - 1;
  int i = n - 1;
  while (i >= 0 && c.digits[i] == '9') i--;
  if (i < 0) {  // all nines: a one, a power of ten higher
    c.digits[0] = '1';
    c.count = 1;
    c.exponent++;
    return c;
  }
  c.digits[i]++;
  c.count = i + 1;  // the nines became trailing zeros
  return c;
}

// Step 5.
size_t Layout(const Candidate& c, bool negative, char* out) {
  size_t length = 0;
  if (negative) out[length++] = '-';
  auto digit = [&](int i) { return i < c.count ? c.digits[i] : '0'; };
  if (c.exponent >= PlainLowest && c.exponent <= PlainHighest) {
    if (c.exponent < 0) {
      out[length++] = '0';
      out[length++] = '.';
      for (int i = c.exponent + 1; i < 0; i++) out[length++] = '0';
      for (int i = 0; i < c.count; i++) out[length++] = c.digits[i];
    } else {
      for (int i = 0; i <= c.exponent; i++) out[length++] = digit(i);
      if (c.count > c.exponent + 1) {
        out[length++] = '.';
        for (int i = c.exponent + 1; i < c.count; i++) out[length++] = c.digits[i];
      }
    }
    return length;
  }
  out[length++] = c.digits[0];
  if (c.count > 1) {
    out[length++] = '.';
    for (int i = 1; i < c.count; i++) out[length++] = c.digits[i];
  }
  out[length++] = 'e';
  out[length++] = c.exponent < 0 ? '-' : '+';
  int e = c.exponent < 0 ? -c.exponent : c.exponent;
  out[length++] = static_cast<char>('0' + e / 10);  // |e| <= 39
  out[length++] = static_cast<char>('0' + e % 10);
  return length;
}

bool ReadsBack(const char* text, size_t length, Real48 r) {
  std::optional<Ext> read = ParseReal(std::string_view(text, length));
  if (!read) return false;
  std::optional<Real48> stored = MaskedExtendedToReal48(*read);
  return stored && *stored == r;
}

// Step 4: whether the exact value lies nearer to the unit above the cut than
// to the cut itself; on a tie, whether the cut's last digit is odd.
bool UpIsNearer(const ExactDecimal& d, int n) {
  char first = d.digits[n];
  if (first != '5') return first > '5';
  if (d.count > n + 1) return true;  // above the half: the last digit is not 0
  return (d.digits[n - 1] - '0') % 2 == 1;
}
}  // namespace

size_t FormatShortestReal48(Real48 r, char out[ShortestRealMax]) {
  // 1. Zero.
  ExactDecimal d = ExactDecimalOf(r);
  if (d.count == 0) {
    out[0] = '0';
    return 1;
  }
  // 2. and 3. Exact, then the search.
  char down[ShortestRealMax], up[ShortestRealMax];
  for (int n = 1;; n++) {
    size_t downLength = Layout(Cut(d, n), d.negative, down);
    bool downReads = ReadsBack(down, downLength, r);
    // The exact digits end within n: the cut is the value itself.
    bool exact = d.count <= n;
    bool upReads = false;
    size_t upLength = 0;
    if (!exact) {
      upLength = Layout(UnitUp(d, n), d.negative, up);
      upReads = ReadsBack(up, upLength, r);
    }
    // 4. Choose; past the last length tried, the nearer of the two.
    if (downReads || upReads || n == MaxDigits) {
      bool takeUp = upReads && (!downReads || UpIsNearer(d, n));
      if (!downReads && !upReads) takeUp = !exact && UpIsNearer(d, n);
      const char* text = takeUp ? up : down;
      size_t length = takeUp ? upLength : downLength;
      std::memcpy(out, text, length);
      return length;
    }
  }
}

}  // namespace mnk::numbers
