// Number conversion benchmarks; filled in below.
#include <benchmark/benchmark.h>
