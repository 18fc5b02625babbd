// Catching the end of a run inside a test: the end sequence's exit throws
// Stopped with the exit status instead of ending the process, and the
// message it wrote to standard output is kept.
#pragma once
#include <string>

#include "number_stop_capture.h"
#include "runtime/error_stop.h"

using namespace mnk::base;
using namespace mnk::runtime;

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
               [](int status) { throw Stopped{status}; }});
}

// A fixture for tests of code that may stop: arithmetic set up, every stop
// caught at the end sequence's exit; StatusOf gives the exit status the run
// would have ended with.
class StopCaptureTest : public NumberStopTest {
 protected:
  void SetUp() override {
    NumberStopTest::SetUp();
    InstallStopCapture();
  }
  void TearDown() override { SetEndHooks(DefaultEndHooks()); }

  template <typename Body>
  static int StatusOf(Body&& body) {
    InstallStopCapture();
    return CaughtStatus(body);
  }
};
