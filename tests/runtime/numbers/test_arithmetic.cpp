// The checked extended operations: one rounding to 64 bits each, in program
// order, no fusing; invalid, zero-divide and overflow stop at the faulting
// instruction; underflow and subnormal operands pass. Every operand arrives
// through a volatile, so nothing here can be worked out at compile time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "extended_values.h"
#include "number_stop_capture.h"
#include "runtime/numbers/real48.h"

using namespace mnk::numbers;

namespace {

class ArithmeticTest : public NumberStopTest {};

struct Fault {
  const char* name;
  char op;
  long double a, b;
  int code;
};

Ext Apply(char op, Ext a, Ext b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    default: return a / b;
  }
}

TEST_F(ArithmeticTest, FaultsStopWithTheirCodes) {
  const long double max = LongDoubleOf(FromBits(LargestExtended));
  const Fault cases[] = {
      {"1 / 0", '/', 1, 0, 200},           {"-1 / 0", '/', -1, 0, 200},
      {"1 / -0", '/', 1, -0.0L, 200},      {"0 / 0", '/', 0, 0, 207},
      {"max * 2", '*', max, 2, 205},       {"max + max", '+', max, max, 205},
      {"-max - max", '-', -max, max, 205}, {"big / tiny", '/', 1e4000L, 1e-4000L, 205},
  };
  for (const Fault& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatusOf([&] { Apply(c.op, Opaque(c.a), Opaque(c.b)); }), c.code);
    EXPECT_NE(LastNumberStop().location, 0u);
  }
}

// The operations do not clear the flags before they run, so a stop that
// is caught must not leave its fault behind for the next operation, nor may
// an overflow inside a masked conversion.
TEST_F(ArithmeticTest, NoFaultOutlivesItsStopOrItsMaskedConversion) {
  EXPECT_EQ(StatusOf([] { Opaque(1) / Opaque(0); }), 200);
  EXPECT_EQ(StatusOf([] { Opaque(2) + Opaque(3); }), -1);
  {
    MaskedArithmetic masked;
    Ext max = FromBits(LargestExtended);
    EXPECT_TRUE(IsInfinite(MaskedMultiply(max, max)));
  }
  Ext sum{};
  EXPECT_EQ(StatusOf([&] { sum = Opaque(2) * Opaque(3); }), -1);
  EXPECT_TRUE(SameBits(sum, ExtOf(6)));
}

// Deferred operations give the checked ones' bits and never stop; their
// faults are seen once, by TakeFaults, which leaves nothing behind for the
// checked operations that follow. Underflow alone is no fault.
TEST_F(ArithmeticTest, DeferredFaultsAreSeenOnceAndLeaveNothingBehind) {
  const Ext max = FromBits(LargestExtended), tiny = FromBits(SmallestNormal);
  DeferredFaults faults;
  Ext sum{}, product{};
  EXPECT_EQ(StatusOf([&] {
              sum = DeferredAdd(Opaque(1), Opaque(0x1p-64L), faults);
              product = DeferredMultiply(tiny, Opaque(0.5L), faults);
            }),
            -1);
  EXPECT_TRUE(SameBits(sum, Opaque(1) + Opaque(0x1p-64L)));  // the tie to even
  EXPECT_TRUE(SameBits(product, tiny * Opaque(0.5L)));
  EXPECT_FALSE(TakeFaults(faults));

  EXPECT_EQ(StatusOf([&] {
              DeferredMultiply(max, Opaque(2), faults);   // overflow
              DeferredAdd(Opaque(1), Opaque(2), faults);  // clean after it
            }),
            -1);
  EXPECT_TRUE(TakeFaults(faults));
  EXPECT_FALSE(TakeFaults(faults));
  EXPECT_EQ(StatusOf([] { Opaque(2) + Opaque(3); }), -1);
}

TEST_F(ArithmeticTest, UnderflowAndSubnormalsPassQuietly) {
  const Ext tiny = FromBits(SmallestNormal), least = FromBits(SmallestSubnormal);
  Ext subnormal{}, vanished{}, fromSubnormal{};
  EXPECT_EQ(StatusOf([&] {
              subnormal = tiny / Opaque(1024);
              vanished = least / Opaque(4);
              fromSubnormal = least * Opaque(3);
            }),
            -1);
  EXPECT_TRUE(SameBits(subnormal, FromBits({uint64_t(1) << 53, 0})));
  EXPECT_TRUE(SameBits(vanished, ExtOf(0)));
  EXPECT_TRUE(SameBits(fromSubnormal, FromBits({3, 0})));
}

TEST_F(ArithmeticTest, EachOperationRoundsToSixtyFourBitsTiesToEven) {
  // With a 53-bit precision control these would lose the low bits.
  EXPECT_TRUE(SameBits(Opaque(1 + 0x1p-60L) - Opaque(1), ExtOf(0x1p-60L)));
  // 1 + 2^-64 is a tie between 1 and 1 + 2^-63: the even one is 1.
  EXPECT_TRUE(SameBits(Opaque(1) + Opaque(0x1p-64L), ExtOf(1)));
  EXPECT_TRUE(SameBits(Opaque(1 + 0x1p-63L) + Opaque(0x1p-64L), ExtOf(1 + 0x1p-62L)));
  // Below the normal range the subnormal is rounded, ties to even: the
  // smallest normal times 1 - 2^-64 lies halfway to the largest subnormal.
  Ext smallest = FromBits(SmallestNormal);
  EXPECT_TRUE(SameBits(smallest * Opaque(1 - 0x1p-64L), smallest));
  EXPECT_TRUE(SameBits(smallest * Opaque(1 - 0x1p-63L), FromBits({~uint64_t(0) >> 1, 0})));
  // Nearest, not truncation: 2/3 rounds up in its last bit.
  EXPECT_EQ(BitsOf(Opaque(2) / Opaque(3)).significand, 0xAAAAAAAAAAAAAAABull);
}

TEST_F(ArithmeticTest, OperationsRunInProgramOrderWithoutFusing) {
  // (2^64 + 1) rounds back to 2^64, so the difference is 0; reassociated it
  // would be 1.
  Ext big = Opaque(0x1p64L), one = Opaque(1);
  EXPECT_TRUE(SameBits((big + one) - big, ExtOf(0)));
  // (1 + 2^-32)^2 = 1 + 2^-31 + 2^-64 rounds to 1 + 2^-31 before the add;
  // a fused multiply-add would keep the 2^-64.
  Ext a = Opaque(1 + 0x1p-32L), c = Opaque(-(1 + 0x1p-31L));
  EXPECT_TRUE(SameBits(a * a + c, ExtOf(0)));
}

[[gnu::noinline]] void DivideHere(Ext a, Ext b) { (void)(a / b); }
[[gnu::noinline]] void DivideThere(Ext a, Ext b) { (void)((a + a) / b); }

TEST_F(ArithmeticTest, LocationNamesTheFaultingOperation) {
  auto messageOf = [](void (*divide)(Ext, Ext)) {
    StatusOf([&] { divide(Opaque(1), Opaque(0)); });
    return LastNumberStop().location;
  };
  uint32_t first = messageOf(DivideHere);
  EXPECT_EQ(messageOf(DivideHere), first);
  EXPECT_NE(messageOf(DivideThere), first);
}

#if !MNK_SOFT_EXTENDED
TEST_F(ArithmeticTest, InitArithmeticSetsNearestAndFullPrecision) {
  SetControlWord(0x0E7F);  // toward zero, 53-bit precision
  InitArithmetic();
  EXPECT_EQ(BitsOf(Opaque(2) / Opaque(3)).significand, 0xAAAAAAAAAAAAAAABull);
  EXPECT_TRUE(SameBits(Opaque(1 + 0x1p-60L) - Opaque(1), ExtOf(0x1p-60L)));
}

// From other modes, and from the program's own (masked already, so the
// control word is left alone): the flags are cleared either way.
TEST_F(ArithmeticTest, MaskedArithmeticRestoresTheCallersModes) {
  for (unsigned short callers : {0x0E7F, 0x037F}) {
    SCOPED_TRACE(callers);
    SetControlWord(callers);
    {
      MaskedArithmetic masked;
      volatile long double one = 1, three = 3, zero = 0;
      long double third = one / three;
      EXPECT_EQ(BitsOf(Ext{third}).significand, 0xAAAAAAAAAAAAAAABull);
      volatile long double infinite = one / zero;  // masked: no trap
      EXPECT_TRUE(std::isinf(infinite));
    }
    EXPECT_EQ(ControlWord(), callers);
    EXPECT_EQ(StatusWord() & 0x3F, 0);  // the fault flags are cleared
  }
  InitArithmetic();
}
#endif
}  // namespace
