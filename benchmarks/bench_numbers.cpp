// Number conversions against the C library's on the same inputs:
//   FormatReal (width 10, 4 decimals)  vs  snprintf("%10.4Lf")
//   ParseReal                          vs  strtold
//   Real48ToExtended + ExtendedToReal48 vs  a long double -> double -> long double
//                                           round trip (the hardware's own
//                                           narrowing and widening)
//   FormatReal48, the program's entry: the same text from the stored value
// Each conversion runs on four classes of input, each against the C library
// on the very same values or tokens:
//   mixed    stored values of the sizes a table holds, both signs, a few zeros
//   edges    the printed-number edge cases: ties, carries, 2^-128, 10^18 to
//            the largest Real48, the switch to the floating layout
//   random   random Real48 patterns across the whole range, 2^-128 to 2^127
//   typical  measured data like 1234.5678: four decimals, magnitudes to 10^4
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/formulas.h"
#include "core/least_squares.h"
#include "core/table_rows.h"
#include "dialogue/screen_format.h"
#include "runtime/base/system.h"
#include "runtime/numbers/format_number.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/real48.h"
#include "runtime/text/console_output.h"

using namespace mnk::numbers;
using namespace mnk::text;
using namespace mnk::core;
using namespace mnk::dialogue;

namespace {
// A stop, should one come, counts its location from the program's image.
const bool systemChosen = (mnk::base::UseSystem(mnk::host::PosixSystem), true);

// The C library's conversions take the x87's long double; either arithmetic
// hands its values over bit for bit.
static_assert(sizeof(long double) == 16 && __LDBL_MANT_DIG__ == 64, "x86-64 only");

Ext ExtOf(long double v) {
  ExtendedBits bits;
  std::memcpy(&bits.significand, &v, 8);
  std::memcpy(&bits.signAndExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  return FromBits(bits);
}

long double LongDoubleOf(Ext x) {
  ExtendedBits bits = BitsOf(x);
  long double v = 0;
  std::memcpy(&v, &bits.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &bits.signAndExponent, 2);
  return v;
}

// The columns the program prints.
constexpr int16_t Width = ColumnWidth;
constexpr int16_t Decimals = ColumnDecimals;

// The next index of a cycle through n inputs: a compare, where i % n would
// be a 64-bit division as long as the conversion measured.
size_t Next(size_t& i, size_t n) {
  size_t at = i;
  i = i + 1 == n ? 0 : i + 1;
  return at;
}

Ext StoredValue(long double v) { return Real48ToExtended(ExtendedToReal48(ExtOf(v))); }

const std::vector<Ext>& MixedValues() {
  static const std::vector<Ext> values = [] {
    InitArithmetic();
    std::mt19937_64 random(1);
    std::vector<Ext> v;
    for (int i = 0; i < 1024; i++) {
      long double x;
      switch (i % 4) {
        case 0: x = -10.0L + 0.05L * (i / 4); break;                               // x column
        case 1: x = (long double)(random() % 2000000) / 1000.0L - 1000.0L; break;  // moderate
        case 2: {  // any magnitude from 1e-5 to 1e12
          int exponent = int(random() % 18) - 5;
          x = (long double)(random() % 1000000) / 100000.0L;
          for (int k = 0; k < exponent; k++) x *= 10;
          for (int k = 0; k > exponent; k--) x /= 10;
          if (random() & 1) x = -x;
          break;
        }
        default: x = (i % 64 == 3) ? 0.0L : 1.0L / (long double)(i + 1); break;
      }
      v.push_back(StoredValue(x));
    }
    return v;
  }();
  return values;
}

// The decimals whose stored values the edge cases of printing are about.
const char* const EdgeDecimals[] = {"0",
                                    "1",
                                    "-1",
                                    "0.5",
                                    "10",
                                    "1234.56789",
                                    "-1234.56789",
                                    "12345.6789",
                                    "-12345.6789",
                                    "0.03125",
                                    "-0.03125",
                                    "1.03125",
                                    "-0.00004",
                                    "0.00005",
                                    "0.00006",
                                    "0.0001",
                                    "2.938735877055718770e-39",
                                    "-2.938735877055718770e-39",
                                    "0.9999847412109375",
                                    "0.99995",
                                    "9.99995",
                                    "99999.99999",
                                    "-99999.99999",
                                    "123456789",
                                    "1e18",
                                    "1e20",
                                    "8.8e20",
                                    "1e36",
                                    "1e37",
                                    "-1e37",
                                    "1.7014118346031448e38"};

const std::vector<Ext>& EdgeValues() {
  static const std::vector<Ext> values = [] {
    std::vector<Ext> v;
    for (const char* d : EdgeDecimals) v.push_back(StoredValue(std::strtold(d, nullptr)));
    return v;
  }();
  return values;
}

const std::vector<Ext>& RandomValues() {
  static const std::vector<Ext> values = [] {
    std::mt19937_64 random(48);
    std::vector<Ext> v;
    for (int i = 0; i < 1024; i++) {
      uint64_t bits = random();
      Real48 r;
      for (int k = 0; k < 6; k++) r.bytes[k] = static_cast<uint8_t>(bits >> (8 * k));
      if (r.bytes[0] == 0) r.bytes[0] = 1;
      v.push_back(Real48ToExtended(r));
    }
    return v;
  }();
  return values;
}

const std::vector<Ext>& TypicalValues() {
  static const std::vector<Ext> values = [] {
    std::mt19937_64 random(5678);
    std::vector<Ext> v;
    for (int i = 0; i < 1024; i++) {
      long double x = (long double)(random() % 200000000) / 10000.0L - 10000.0L;
      v.push_back(StoredValue(i == 0 ? 1234.5678L : x));
    }
    return v;
  }();
  return values;
}

// The tokens of each class: edges as their decimals, the others printed in
// the forms a data file holds.
std::vector<std::string> Printed(const std::vector<Ext>& values, std::vector<const char*> forms) {
  std::vector<std::string> t;
  size_t i = 0;
  for (Ext v : values) {
    char text[64];
    std::snprintf(text, sizeof text, forms[i++ % forms.size()], LongDoubleOf(v));
    t.emplace_back(text);
  }
  return t;
}

const std::vector<std::string>& MixedTokens() {
  static const auto tokens = Printed(MixedValues(), {"%.4Lf", "%.12Lg", "%.6Le", "%.0Lf"});
  return tokens;
}
const std::vector<std::string>& EdgeTokens() {
  static const std::vector<std::string> tokens(std::begin(EdgeDecimals), std::end(EdgeDecimals));
  return tokens;
}
const std::vector<std::string>& RandomTokens() {
  static const auto tokens = Printed(RandomValues(), {"%.12Le", "%.12Lg"});
  return tokens;
}
const std::vector<std::string>& TypicalTokens() {
  static const auto tokens = Printed(TypicalValues(), {"%.4Lf"});
  return tokens;
}

// FormatReal with the blanks PutReal puts before the text.
size_t PaddedReal(Ext v, char* out) {
  char text[FormatRealMax];
  size_t length = FormatReal(v, Decimals, text);
  size_t blanks = length < size_t(Width) ? size_t(Width) - length : 0;
  std::memset(out, ' ', blanks);
  std::memcpy(out + blanks, text, length);
  return blanks + length;
}

void BM_FormatReal(benchmark::State& state, const std::vector<Ext>& (*inputs)()) {
  const auto& values = inputs();
  char out[FormatRealMax + Width];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PaddedReal(values[Next(i, values.size())], out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

size_t PaddedReal48(Real48 r, char* out) {
  char text[FormatRealMax];
  size_t length = FormatReal48(r, Decimals, text);
  size_t blanks = length < size_t(Width) ? size_t(Width) - length : 0;
  std::memset(out, ' ', blanks);
  std::memcpy(out + blanks, text, length);
  return blanks + length;
}

// The values of each class as the Real48 they are widened from.
std::vector<Real48> Stored(const std::vector<Ext>& values) {
  std::vector<Real48> r;
  for (Ext v : values) r.push_back(ExtendedToReal48(v));
  return r;
}

void BM_FormatReal48(benchmark::State& state, const std::vector<Ext>& (*inputs)()) {
  const std::vector<Real48> values = Stored(inputs());
  char out[FormatRealMax + Width];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PaddedReal48(values[Next(i, values.size())], out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SnprintfReal(benchmark::State& state, const std::vector<Ext>& (*inputs)()) {
  const auto& values = inputs();
  char out[FormatRealMax + Width];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::snprintf(out, sizeof out, "%10.4Lf", LongDoubleOf(values[Next(i, values.size())])));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseReal(benchmark::State& state, const std::vector<std::string>& (*inputs)()) {
  const auto& tokens = inputs();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& t = tokens[Next(i, tokens.size())];
    benchmark::DoNotOptimize(ParseReal(t));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Strtold(benchmark::State& state, const std::vector<std::string>& (*inputs)()) {
  const auto& tokens = inputs();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& t = tokens[Next(i, tokens.size())];
    benchmark::DoNotOptimize(std::strtold(t.c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_FormatReal, mixed, MixedValues);
BENCHMARK_CAPTURE(BM_FormatReal48, mixed, MixedValues);
BENCHMARK_CAPTURE(BM_SnprintfReal, mixed, MixedValues);
BENCHMARK_CAPTURE(BM_FormatReal, edges, EdgeValues);
BENCHMARK_CAPTURE(BM_FormatReal48, edges, EdgeValues);
BENCHMARK_CAPTURE(BM_SnprintfReal, edges, EdgeValues);
BENCHMARK_CAPTURE(BM_FormatReal, random, RandomValues);
BENCHMARK_CAPTURE(BM_FormatReal48, random, RandomValues);
BENCHMARK_CAPTURE(BM_SnprintfReal, random, RandomValues);
BENCHMARK_CAPTURE(BM_FormatReal, typical, TypicalValues);
BENCHMARK_CAPTURE(BM_FormatReal48, typical, TypicalValues);
BENCHMARK_CAPTURE(BM_SnprintfReal, typical, TypicalValues);
BENCHMARK_CAPTURE(BM_ParseReal, mixed, MixedTokens);
BENCHMARK_CAPTURE(BM_Strtold, mixed, MixedTokens);
BENCHMARK_CAPTURE(BM_ParseReal, edges, EdgeTokens);
BENCHMARK_CAPTURE(BM_Strtold, edges, EdgeTokens);
BENCHMARK_CAPTURE(BM_ParseReal, random, RandomTokens);
BENCHMARK_CAPTURE(BM_Strtold, random, RandomTokens);
BENCHMARK_CAPTURE(BM_ParseReal, typical, TypicalTokens);
BENCHMARK_CAPTURE(BM_Strtold, typical, TypicalTokens);

// Coefficients of moderate size for a polynomial of `degree`, so that the
// values stay in the range a table shows.
RealVector ModerateCoefficients(int16_t degree) {
  RealVector coeffs{};
  for (int i = 0; i <= degree; i++)
    coeffs[i] = ExtendedToReal48(ExtOf(1.5L / (long double)(i + 1)));
  return coeffs;
}

// One row of the table as the program computes it, without the console:
// x and the polynomial's value written with width 10 and 4 decimals, then
// the next x. The degree is the argument.
void BM_TableRow(benchmark::State& state) {
  InitArithmetic();
  int16_t degree = static_cast<int16_t>(state.range(0));
  RealVector coeffs = ModerateCoefficients(degree);
  Real48 x = ExtendedToReal48(ExtOf(-3.0L)), step = ExtendedToReal48(ExtOf(0.001L));
  char out[2 * (FormatRealMax + Width)];
  CheckedOperations checked;
  for (auto _ : state) {
    size_t n = PaddedReal48(x, out);
    n += PaddedReal48(EvalPolynomial(degree, coeffs, x), out + n);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    x = NextX(Real48ToExtended(x), Real48ToExtended(step), checked);
    if (LongDoubleOf(Real48ToExtended(x)) > 3.0L) x = ExtendedToReal48(ExtOf(-3.0L));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableRow)->Arg(2)->Arg(8);

// The same rows computed a block ahead, as the driver computes them, with
// their faults looked at once per block; the time is per row.
void BM_TableBlock(benchmark::State& state) {
  InitArithmetic();
  int16_t degree = static_cast<int16_t>(state.range(0));
  RealVector coeffs = ModerateCoefficients(degree);
  const Real48 start = ExtendedToReal48(ExtOf(-3.0L)), step = ExtendedToReal48(ExtOf(0.001L));
  Real48 x = start;
  static TableBlock block;
  for (auto _ : state) {
    if (!TabulateBlock(degree, coeffs, x, step, TableBlockRows, block))
      state.SkipWithError("a fault");
    benchmark::ClobberMemory();
    x = LongDoubleOf(Real48ToExtended(block.next)) > 3.0L ? start : block.next;
  }
  state.SetItemsProcessed(state.iterations() * TableBlockRows);
}
BENCHMARK(BM_TableBlock)->Arg(1)->Arg(2)->Arg(8);

// The same row as the driver writes it, through the console output stream
// into a sink that keeps nothing: the conversions, PutReal's padding and the
// stream's copying and hand-over at each line end, as in the table of 32767
// rows (x from 0 by 1, the polynomial 1 + 2x).
void DiscardRow(const uint8_t*, size_t) {}

void BM_ConsoleRow(benchmark::State& state) {
  InitArithmetic();
  SetConsoleSink(DiscardRow);
  RealVector coeffs{};
  coeffs[0] = ExtendedToReal48(ExtOf(1.0L));
  coeffs[1] = ExtendedToReal48(ExtOf(2.0L));
  const Real48 start{}, step = ExtendedToReal48(ExtOf(1.0L));
  Real48 x = start;
  CheckedOperations checked;
  for (auto _ : state) {
    PutReal(x, Width, Decimals);
    PutReal(EvalPolynomial(1, coeffs, x), Width, Decimals);
    PutLineEnd();
    x = NextX(Real48ToExtended(x), Real48ToExtended(step), checked);
    if (x.bytes[0] > 0x8F) x = start;  // from 32768 on
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsoleRow);

// Random patterns across the whole Real48 range.
const std::vector<Real48>& Patterns() {
  static const std::vector<Real48> patterns = [] {
    std::vector<Real48> p;
    for (Ext v : RandomValues()) p.push_back(ExtendedToReal48(v));
    return p;
  }();
  return patterns;
}

void BM_Real48RoundTrip(benchmark::State& state) {
  const auto& patterns = Patterns();
  size_t i = 0;
  for (auto _ : state) {
    Real48 r = ExtendedToReal48(Real48ToExtended(patterns[Next(i, patterns.size())]));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Real48RoundTrip);

void BM_DoubleRoundTrip(benchmark::State& state) {
  const auto& values = MixedValues();
  size_t i = 0;
  for (auto _ : state) {
    long double x = LongDoubleOf(values[Next(i, values.size())]);
    benchmark::DoNotOptimize(x);
    double narrow = static_cast<double>(x);
    benchmark::DoNotOptimize(narrow);
    long double wide = narrow;
    benchmark::DoNotOptimize(wide);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleRoundTrip);
}  // namespace
