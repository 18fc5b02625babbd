// Catching a stop inside a test: where a stop would end the process, the
// test's handler throws Stopped with the status instead. This part needs the
// number library alone; stop_capture.h adds the end sequence on top.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/numbers/arithmetic.h"

using namespace mnk::numbers;

struct Stopped {
  int status;
};

// Runs `body`; returns the status it stopped with (the `status` of the
// Stop it threw), or -1 when it returned.
template <typename Stop = Stopped, typename Body>
int CaughtStatus(Body&& body) {
  try {
    body();
  } catch (const Stop& stop) {
    return stop.status;
  }
  return -1;
}

struct RaisedStop {
  uint16_t code;
  uint32_t location;
};

// The last stop the number library raised under NumberStopTest::StatusOf.
inline RaisedStop& LastNumberStop() {
  static RaisedStop last;
  return last;
}

// A fixture for tests of the number library: arithmetic set up; StatusOf
// gives the code a number stop in its body is raised with.
class NumberStopTest : public ::testing::Test {
 protected:
  void SetUp() override { InitArithmetic(); }

  template <typename Body>
  static int StatusOf(Body&& body) {
    SetNumberStopHandler([](uint16_t code, uint32_t location) {
      LastNumberStop() = {code, location};
      throw Stopped{code};
    });
    LastNumberStop() = {};
    return CaughtStatus(body);
  }
};
