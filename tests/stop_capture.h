// Catching the end of a run inside a test: the end sequence's exit throws
// ProgramEnd instead of ending the process, and the message it wrote to
// standard output is kept.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "runtime/numbers/arithmetic.h"
#include "runtime/error_stop.h"

struct ProgramEnd {
  int status;
};

inline std::string& StopMessage() {
  static std::string message;
  return message;
}

inline void InstallStopCapture() {
  StopMessage().clear();
  InstallErrorStop();
  pendingIoError = 0;
  breakPending = false;
  SetEndHooks({[](const char* bytes, size_t count) { StopMessage().append(bytes, count); },
               [](int status) { throw ProgramEnd{status}; }});
}

// Runs `body`; returns the exit status it ended with, or -1 when it returned.
template <typename Body>
int StatusOf(Body&& body) {
  InstallStopCapture();
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return -1;
}

// A fixture for tests of code that may stop: arithmetic set up, stops caught.
class StopCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitArithmetic();
    InstallStopCapture();
  }
  void TearDown() override { SetEndHooks(DefaultEndHooks()); }
};
