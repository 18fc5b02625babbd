// The end sequence: what a broken-off write statement had formatted comes
// out first, then the message; a break pending at that moment turns any end
// into a break stop (status 255, no message).
#include <gtest/gtest.h>

#include <string>

#include "runtime/text/console_output.h"
#include "stop_capture.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::runtime;

namespace {
std::string shown;  // what the console output stream handed to the screen

void Show(const uint8_t* bytes, size_t count) {
  shown.append(reinterpret_cast<const char*>(bytes), count);
}

using EndSequenceTest = StopCaptureTest;

struct EndCase {
  const char* name;
  void (*end)();
  bool breakPending;
  int status;
  const char* message;
};

const EndCase EndCases[] = {
    {"error stop", [] { ErrorStop(205, 0x0000A3F1); }, false, 205,
     "Runtime error 205 at 0000:A3F1!\r\n"},
    {"error stop, low 8 bits", [] { ErrorStop(0x1F5, 0x0001000C); }, false, 0xF5,
     "Runtime error 245 at 0001:000C!\r\n"},
    {"error stop with a break pending", [] { ErrorStop(106, 0x1234); }, true, 255, ""},
    {"normal end", [] { EndProgram(0); }, false, 0, ""},
    {"normal end with a break pending", [] { EndProgram(0); }, true, 255, ""},
    {"break stop", [] { BreakStop(); }, true, 255, ""},
};
}  // namespace

TEST_F(EndSequenceTest, HeldTextFirstThenTheMessageOrTheBreak) {
  for (const EndCase& c : EndCases) {
    SCOPED_TRACE(c.name);
    SetConsoleSink(Show);  // a fresh, open stream
    shown.clear();
    int status = StatusOf([&] {
      PutString("  100.0000", 0);  // a row's x, its statement broken off
      breakPending = c.breakPending;
      c.end();
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(StopMessage(), c.message);
    EXPECT_EQ(shown, "  100.0000");
    EXPECT_FALSE(breakPending);
  }
}
