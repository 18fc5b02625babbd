#include <gtest/gtest.h>
#include "runtime/arithmetic.h"
TEST(Arithmetic, Placeholder) { EXPECT_EQ(1, 1); }
