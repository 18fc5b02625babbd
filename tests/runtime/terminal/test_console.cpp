// The console over the scripted host: keys as the terminal sends them, the
// bytes it is sent, and the ways a read ends the run.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "runtime/error_stop.h"
#include "runtime/terminal/console.h"
#include "runtime/terminal/terminal_sequences.h"
#include "runtime/text/console_output.h"
#include "tests/fake_host/fake_host.h"
#include "tests/number_stop_capture.h"

using namespace mnk::text;
using namespace mnk::terminal;
using namespace mnk::runtime;
using namespace mnk::fake_host;

namespace {
const std::string Rub = "\b \b";  // the echo of one removed character

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LC_ALL", "C.UTF-8", 1);  // the terminal's character set
    ResetFakeHost();
    fakeHost.pauseByte = 0xFF;
    InstallErrorStop();
    SetEndHooks(DefaultEndHooks());  // the end goes through the host
  }

  // Runs body; the exit status it ended the process with, or -1.
  template <typename Body>
  int StatusOf(Body&& body) {
    return CaughtStatus<FakeHostExit>(body);
  }

  // One refill of the console input: the edited line with its CR LF.
  static std::string ReadLine() {
    size_t n = ConsoleInput.refill(ConsoleInput);
    return std::string(reinterpret_cast<const char*>(ConsoleInput.data), n);
  }

  // What reached the terminal after the start-up's autowrap-off.
  static std::string ShownAfterStart() {
    return fakeHost.shown.substr(sizeof AutowrapOffSequence - 1);
  }
};

struct KeysCase {
  const char* name;
  long typedAhead;  // bytes typed before start-up, with Enter made LF
  std::string keys, line, echo;
};
void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class ConsoleKeysTest : public ConsoleTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(ConsoleKeysTest, TerminalBytesBecomeTheEditedLine) {
  const KeysCase& c = GetParam();
  fakeHost.terminal.typedAhead = c.typedAhead;
  fakeHost.terminal.typedAheadEnterIsLineFeed = true;
  fakeHost.keys = c.keys;
  StartConsole();
  EXPECT_EQ(ReadLine(), c.line);
  EXPECT_EQ(ShownAfterStart(), c.echo);
  EXPECT_EQ(fakeHost.queued, 0u) << "the line's end is on the terminal before the line is used";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleKeysTest,
    ::testing::Values(KeysCase{"TypedLine", 0, "5 2\r", "5 2\r\n", "5 2\r\n"},
                      KeysCase{"EraseKeyIsBackspace", 0, "ab\x7f\r", "a\r\n", "ab" + Rub + "\r\n"},
                      KeysCase{"LoneEscAfterAPauseClearsTheLine", 0,
                               "ab\x1b\xff"
                               "c\r",
                               "c\r\n", "ab" + Rub + Rub + "c\r\n"},
                      KeysCase{"EscapeSequencesAreDroppedWhole", 0, "a\x1b[1;5Ab\x1bOP\r", "ab\r\n",
                               "ab\r\n"},
                      KeysCase{"Utf8IsStoredAsCodePage866", 0, "\xD0\x9C\xD0\x9D\r", "\x8C\x8D\r\n",
                               "\xD0\x9C\xD0\x9D\r\n"},
                      KeysCase{"TypedAheadLineFeedIsEnter", 3, "12\n", "12\r\n", "12\r\n"},
                      KeysCase{"LaterLineFeedIsNoEnter", 0, "1\n2\r", "12\r\n", "12\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, KeysPastTheLineStayWithTheTerminal) {
  fakeHost.keys = "1\r2\r";
  StartConsole();
  EXPECT_EQ(ReadLine(), "1\r\n");
  EXPECT_EQ(fakeHost.keysTaken, 2u);  // "2\r" is left for the next program
}

TEST_F(ConsoleTest, OutputWaitsInTheQueueUntilFlushed) {
  StartConsole();
  PutString("Q:", 0);
  EndWriteStatement();
  EXPECT_EQ(fakeHost.shown, "");
  FlushConsole();  // what a wait for a file calls first
  EXPECT_EQ(ShownAfterStart(), "Q:");
}

TEST_F(ConsoleTest, OutputWrapsAtTheTerminalsWidth) {
  fakeHost.terminal.columns = 10;
  StartConsole();
  PutString("0123456789ab", 0);
  EndWriteStatement();
  FlushConsole();
  EXPECT_EQ(ShownAfterStart(), "0123456789\r\nab");
}

TEST_F(ConsoleTest, CtrlBreakAtAQuestionEndsWith255AndDropsTypedAhead) {
  fakeHost.keys =
      "12\x03"
      "9\r";
  EXPECT_EQ(StatusOf([] {
              StartConsole();
              ReadLine();
            }),
            255);
  EXPECT_EQ(ShownAfterStart(), std::string("12^C\r\n") + AutowrapOnSequence);
  EXPECT_EQ(fakeHost.keysTaken, fakeHost.keys.size());
  EXPECT_TRUE(fakeHost.restored);
  EXPECT_EQ(fakeHost.standardOutput, "");
}

TEST_F(ConsoleTest, TerminalGoneEndsWith255WithoutTheBreakMark) {
  fakeHost.keys = "1";
  fakeHost.goneAfterKeys = true;
  EXPECT_EQ(StatusOf([] {
              StartConsole();
              ReadLine();
            }),
            255);
  EXPECT_EQ(ShownAfterStart(), std::string("1") + AutowrapOnSequence);
  EXPECT_TRUE(fakeHost.restored);
}

TEST_F(ConsoleTest, ASecondStartIsAFreshConsole) {
  fakeHost.keys =
      "1\x03"
      "2\r";
  EXPECT_EQ(StatusOf([] {
              StartConsole();
              ReadLine();
            }),
            255);
  fakeHost.keys = "2\r";
  fakeHost.keysTaken = 0;
  StartConsole();
  EXPECT_EQ(ReadLine(), "2\r\n");
}

// A batch run reads the same keys through the same editor; the end of its
// input at a question ends the run with 255 and names the question, at the
// final wait (no question) it is the normal end.
TEST_F(ConsoleTest, BatchInputEndsAtAQuestionOrAtTheFinalWait) {
  struct Case {
    const char* question;
    int status;
    const char* error;
  } cases[] = {
      {"Q:", 255, "mnk: the input ended at the question \"Q:\"\n"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    ResetFakeHost();
    fakeHost.keys =
        "1\x7f"
        "2\r";
    int status = StatusOf([&] {
      UseHost(FakeBatchHost);
      StartConsole();
      SetConsoleQuestion(c.question);
      EXPECT_EQ(ReadLine(), "2\r\n");
      ReadLine();
    });
    EXPECT_EQ(status, c.status) << c.question;
    EXPECT_EQ(fakeHost.standardError, c.error);
    EXPECT_TRUE(fakeHost.batch);
  }
}

struct NoTerminalCase {
  TerminalFailure failure;
  int error;
  const char* line;
};

TEST_F(ConsoleTest, WithoutATerminalOneLineOnStandardErrorAndStatus1) {
  const NoTerminalCase cases[] = {
      {TerminalFailure::Terminal, ENXIO,
       "mnk: no controlling terminal: the program runs only in a terminal\n"},
      {TerminalFailure::Terminal, ENOTTY,
       "mnk: no controlling terminal: the program runs only in a terminal\n"},
      {TerminalFailure::Terminal, EACCES,
       "mnk: cannot use the terminal /dev/tty: Permission denied\n"},
      {TerminalFailure::WakeUpPipe, EMFILE,
       "mnk: cannot create the wake-up pipe for signals: Too many open files\n"},
      {TerminalFailure::Mode, EIO,
       "mnk: cannot set the mode of the terminal /dev/tty: Input/output error\n"},
  };
  for (const NoTerminalCase& c : cases) {
    ResetFakeHost();
    fakeHost.openFails = true;
    fakeHost.terminal.failure = c.failure;
    fakeHost.terminal.openError = c.error;
    EXPECT_EQ(StatusOf([] { StartConsole(); }), 1) << c.error;
    EXPECT_EQ(fakeHost.standardError, c.line);
    EXPECT_EQ(fakeHost.shown, "");
    EXPECT_EQ(fakeHost.standardOutput, "");
  }
}
}  // namespace
