// The integer arithmetic against the x87, bit for bit: every operation and
// conversion of soft_extended.h on operands made from the input, both ways,
// comparing the result's bits and the raised flags (invalid, zero divide,
// overflow, underflow, inexact; the denormal-operand flag is the x87's own
// and has no counterpart). Built on x86-64 only, in a build with the x87
// arithmetic (preset fuzz).
//
// Operands are canonical encodings (see soft_extended.h): each is either the
// input's raw bits or an edge chosen by a shape byte: exponents at the ends
// of the range, at the subnormal boundary, at the edges of Real48 and of the
// 64-bit integers; significands of one bit, all ones, ties at the 41st and
// the 65th bit; infinities and NaNs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "runtime/numbers/powers_of_ten.h"
#include "runtime/numbers/real48.h"
#include "runtime/numbers/soft_extended.h"

namespace {
constexpr unsigned CompareMask = FpInvalid | FpZeroDivide | FpOverflow | FpUnderflow | FpInexact;

struct Input {
  const uint8_t* data;
  size_t size;
  uint64_t Take(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes && size > 0; i++, data++, size--) v |= uint64_t(*data) << (8 * i);
    return v;
  }
};

// The subnormal boundary, 1 and 2, the Real48 range's ends (2^-128 and
// 2^127), the 64-bit integers' end (2^63, 2^64) and the top of the range.
const uint16_t EdgeExponents[] = {0,     1,     2,     0x3FFE, 0x3FFF, 0x4000, 16255,  16256, 16509,
                                  16510, 16445, 16446, 16447,  0x7FFD, 0x7FFE, 0x7FFF, 127,   64};
const uint64_t EdgeSignificands[] = {uint64_t(1) << 63,
                                     ~uint64_t(0),
                                     uint64_t(1) << 63 | 1,
                                     uint64_t(1) << 63 | uint64_t(1) << 23,
                                     ~uint64_t(0) << 23,
                                     (~uint64_t(0) << 23) - 1,
                                     1,
                                     0,
                                     uint64_t(3) << 62,
                                     0xAAAAAAAAAAAAAAAB};

// Subnormals and zeros have the integer bit clear, every other exponent has it set.
ExtendedBits Canonical(uint64_t significand, uint16_t signAndExponent) {
  if ((signAndExponent & 0x7FFF) == 0)
    significand &= ~(uint64_t(1) << 63);
  else
    significand |= uint64_t(1) << 63;
  return {significand, signAndExponent};
}

ExtendedBits Operand(Input& in) {
  unsigned shape = unsigned(in.Take(1));
  uint64_t significand = in.Take(8);
  uint16_t signAndExponent = uint16_t(in.Take(2));
  if (shape & 1) signAndExponent = (signAndExponent & 0x8000) | EdgeExponents[(shape >> 1) % 18];
  if (shape & 0x40) {
    // Near an edge: a few units off it.
    uint64_t edge = EdgeSignificands[(shape >> 2) % 10];
    significand = edge + (significand & 7) - 3;
  }
  if (shape & 0x80)
    signAndExponent =
        uint16_t((signAndExponent & 0x8000) | (((signAndExponent & 0x7FFF) % 200) + 16383 - 100));
  return Canonical(significand, signAndExponent);
}

struct Result {
  ExtendedBits bits;
  unsigned flags;
};

bool Same(ExtendedBits a, ExtendedBits b) {
  return a.significand == b.significand && a.signAndExponent == b.signAndExponent;
}

void Report(const char* what, ExtendedBits a, ExtendedBits b, Result x87, Result soft) {
  std::fprintf(stderr,
               "%s of %04X:%016llX and %04X:%016llX\n  x87  %04X:%016llX flags %02X\n"
               "  soft %04X:%016llX flags %02X\n",
               what, a.signAndExponent, (unsigned long long)a.significand, b.signAndExponent,
               (unsigned long long)b.significand, x87.bits.signAndExponent,
               (unsigned long long)x87.bits.significand, x87.flags, soft.bits.signAndExponent,
               (unsigned long long)soft.bits.significand, soft.flags);
  std::abort();
}

// One x87 instruction st(0) := st(0) OP st(1) from clear flags, masked.
#define X87_BINARY(insn)                                           \
  [](ExtendedBits a, ExtendedBits b) {                             \
    long double x = FromBits(a).v, y = FromBits(b).v, r;           \
    unsigned short sw;                                             \
    asm volatile("fnclex\n\t" insn " %%st(1), %%st\n\tfnstsw %%ax" \
                 : "=t"(r), "=a"(sw)                               \
                 : "0"(x), "u"(y));                                \
    return Result{BitsOf(Ext{r}), sw & CompareMask};               \
  }

template <typename X87, typename Soft>
void CompareBinary(const char* what, ExtendedBits a, ExtendedBits b, X87 x87, Soft soft) {
  Result expected = x87(a, b);
  Result got{{}, 0};
  got.bits = soft(a, b, got.flags);
  if (!Same(expected.bits, got.bits) || expected.flags != got.flags)
    Report(what, a, b, expected, got);
}

void CompareIntegers(ExtendedBits a) {
  long double x = FromBits(a).v;
  unsigned short sw;
  asm volatile("fnclex\n\tfrndint\n\tfnstsw %%ax" : "+t"(x), "=a"(sw));
  Result expected{BitsOf(Ext{x}), sw & CompareMask};
  Result got{{}, 0};
  got.bits = SoftRoundToInteger(a, got.flags);
  if (!Same(expected.bits, got.bits) || expected.flags != got.flags)
    Report("round to integer", a, a, expected, got);

  long double y = FromBits(a).v;
  int64_t stored;
  asm volatile("fnclex\n\tfistpll %0\n\tfnstsw %%ax" : "=m"(stored), "=a"(sw) : "t"(y) : "st");
  unsigned flags = 0;
  int64_t soft = SoftStoreInteger(a, flags);
  if (stored != soft || (sw & CompareMask) != flags) {
    std::fprintf(stderr, "store integer: x87 %lld %02X, soft %lld %02X\n", (long long)stored,
                 sw & CompareMask, (long long)soft, flags);
    Report("store integer", a, a, {}, {});
  }
}

// Real48 both ways and RoundToInt32: the x87 build's own conversions against
// the integer ones the other build uses.
void CompareConversions(ExtendedBits a, uint64_t raw48) {
  Real48 r;
  std::memcpy(r.bytes.data(), &raw48, 6);
  ExtendedBits widened = BitsOf(Real48ToExtended(r));
  if (!Same(widened, SoftWidenReal48(raw48 & 0xFFFFFFFFFFFF)))
    Report("widen Real48", widened, widened, {widened, 0}, {SoftWidenReal48(raw48), 0});

  // RoundToInt32's two forms: rintl and a range test, or the integer store.
  long double n = __builtin_rintl(FromBits(a).v);
  bool x87Fits = n >= -2147483648.0L && n <= 2147483647.0L;
  unsigned flags = 0;
  int64_t stored = SoftStoreInteger(a, flags);
  bool softFits = stored >= INT32_MIN && stored <= INT32_MAX;
  FUZZ_CHECK(x87Fits == softFits);
  if (x87Fits) FUZZ_CHECK(static_cast<int64_t>(n) == stored);

  uint64_t integer = a.significand >> (raw48 & 63);
  FUZZ_CHECK(Same(BitsOf(Ext{static_cast<long double>(integer)}), SoftFromUint64(integer)));
}

// The scaling's sequence of roundings on the integer operations against the
// x87's ScaleByPowerOfTen, for an exponent within the callers' +-8191.
void CompareScaling(ExtendedBits a, int e) {
  Ext expected;
  {
    MaskedArithmetic masked;
    expected = ScaleByPowerOfTen(FromBits(a), static_cast<int16_t>(e));
  }
  unsigned flags = 0;
  ExtendedBits v = a;
  auto big = [](int k) { return BitsOf(PowersOfTen.big[k]); };
  if (e > 4096) v = SoftMultiply(v, big(9), flags), e -= 4096;
  if (e < -4096) v = SoftDivide(v, big(9), flags), e += 4096;
  if (e != 0) {
    unsigned magnitude = e < 0 ? unsigned(-e) : unsigned(e);
    ExtendedBits p = BitsOf(PowersOfTen.small[magnitude % 8]);
    unsigned bits = magnitude / 8;
    for (int k = 0; bits != 0; k++, bits >>= 1)
      if (bits & 1) p = SoftMultiply(p, big(k), flags);
    v = e > 0 ? SoftMultiply(v, p, flags) : SoftDivide(v, p, flags);
  }
  if (!Same(BitsOf(expected), v))
    Report("scale", a, {uint64_t(e), 0}, {BitsOf(expected), 0}, {v, 0});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  InitArithmetic();
  ExtendedBits a = Operand(in), b = Operand(in);
  CompareBinary("add", a, b, X87_BINARY("fadd"), SoftAdd);
  CompareBinary("subtract", a, b, X87_BINARY("fsub"), SoftSubtract);
  CompareBinary("multiply", a, b, X87_BINARY("fmul"), SoftMultiply);
  CompareBinary("divide", a, b, X87_BINARY("fdiv"), SoftDivide);
  CompareIntegers(a);
  CompareConversions(a, in.Take(6));
  CompareScaling(a, int(in.Take(2) % 16383) - 8191);
  asm volatile("fnclex");
  return 0;
}
