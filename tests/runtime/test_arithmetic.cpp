/*
 * Extended divisions by zero must stop with distinct statuses.
 */
#include <gtest/gtest.h>

#include "stop_capture.h"

TEST_F(StopCaptureTest, FaultsStopWithTheirCodes) {
  // Volatile reads prevent compile-time folding.
  volatile long double one = 1, zero = 0;
  EXPECT_EQ(StatusOf([&] { (void)(Ext{one} / Ext{zero}); }), 200);
  EXPECT_EQ(StatusOf([&] { (void)(Ext{zero} / Ext{zero}); }), 207);
}
