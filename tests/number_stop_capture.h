// Catching a stop of the number layer inside a test of that layer alone:
// the installed handler throws, with the code and the location.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/numbers/arithmetic.h"

struct NumberStopped {
  uint16_t code;
  uint32_t location;
};

inline NumberStopped& LastNumberStop() {
  static NumberStopped last;
  return last;
}

// Runs `body`; returns the code it stopped with, or -1 when it returned.
template <typename Body>
int StatusOf(Body&& body) {
  SetNumberStopHandler([](uint16_t code, uint32_t location) {
    LastNumberStop() = {code, location};
    throw NumberStopped{code, location};
  });
  LastNumberStop() = {};
  try {
    body();
  } catch (const NumberStopped& stop) {
    return stop.code;
  }
  return -1;
}

class NumberStopTest : public ::testing::Test {
 protected:
  void SetUp() override { InitArithmetic(); }
};
