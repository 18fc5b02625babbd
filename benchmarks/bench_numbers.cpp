// Number conversions against the C library's on the same inputs:
//   FormatReal (width 10, 4 decimals)  vs  snprintf("%10.4Lf")
//   ParseReal                          vs  strtold
//   Real48ToExtended + ExtendedToReal48 vs  a long double -> double -> long double
//                                           round trip (the hardware's own
//                                           narrowing and widening)
// The inputs are what the program handles: stored Real48 values of the size a
// table holds, and the number tokens of a data file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/format_number.h"
#include "runtime/parse_number.h"
#include "runtime/real48.h"

namespace {
constexpr int16_t Width = 10;
constexpr int16_t Decimals = 4;

Ext StoredValue(long double v) { return Real48ToExtended(ExtendedToReal48(Ext{v})); }

// Table-like values: steps of a table, polynomial values of all sizes from
// 10^-5 to 10^12, both signs, a few zeros.
const std::vector<Ext>& TableValues() {
  static const std::vector<Ext> values = [] {
    InitArithmetic();
    std::mt19937_64 random(1);
    std::vector<Ext> v;
    for (int i = 0; i < 1024; i++) {
      long double x;
      switch (i % 4) {
        case 0: x = -10.0L + 0.05L * (i / 4); break;                            // x column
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

// Data-file tokens: the same values written in several of the forms a data
// file holds.
const std::vector<std::string>& Tokens() {
  static const std::vector<std::string> tokens = [] {
    std::vector<std::string> t;
    const char* forms[] = {"%.4Lf", "%.12Lg", "%.6Le", "%.0Lf"};
    int i = 0;
    for (Ext v : TableValues()) {
      char text[64];
      std::snprintf(text, sizeof text, forms[i++ % 4], v.v);
      t.emplace_back(text);
    }
    return t;
  }();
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

void BM_FormatReal(benchmark::State& state) {
  const auto& values = TableValues();
  char out[FormatRealMax + Width];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PaddedReal(values[i++ % values.size()], out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatReal);

void BM_SnprintfReal(benchmark::State& state) {
  const auto& values = TableValues();
  char out[FormatRealMax + Width];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%10.4Lf", values[i++ % values.size()].v));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfReal);

void BM_ParseReal(benchmark::State& state) {
  const auto& tokens = Tokens();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& t = tokens[i++ % tokens.size()];
    benchmark::DoNotOptimize(ParseReal(t));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseReal);

void BM_Strtold(benchmark::State& state) {
  const auto& tokens = Tokens();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& t = tokens[i++ % tokens.size()];
    benchmark::DoNotOptimize(std::strtold(t.c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Strtold);

// Random patterns across the whole Real48 range.
const std::vector<Real48>& Patterns() {
  static const std::vector<Real48> patterns = [] {
    std::mt19937_64 random(48);
    std::vector<Real48> p(1024);
    for (Real48& r : p) {
      uint64_t bits = random();
      for (int k = 0; k < 6; k++) r.bytes[k] = static_cast<uint8_t>(bits >> (8 * k));
      if (r.bytes[0] == 0) r.bytes[0] = 1;
    }
    return p;
  }();
  return patterns;
}

void BM_Real48RoundTrip(benchmark::State& state) {
  const auto& patterns = Patterns();
  size_t i = 0;
  for (auto _ : state) {
    Real48 r = ExtendedToReal48(Real48ToExtended(patterns[i++ % patterns.size()]));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Real48RoundTrip);

void BM_DoubleRoundTrip(benchmark::State& state) {
  const auto& values = TableValues();
  size_t i = 0;
  for (auto _ : state) {
    long double x = values[i++ % values.size()].v;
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
