// The console output stream: the blanks before each item, CR LF and the
// hand-over at a line end, the 128-byte buffer, silence while an error is
// pending, and the break test after every hand-over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extended_values.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/real48.h"
#include "runtime/text/console_output.h"
#include "stop_capture.h"

using namespace mnk::text;

namespace {
// Each hand-over to the screen, as one string.
std::vector<std::string> handOvers;

void Capture(const uint8_t* bytes, size_t count) {
  handOvers.emplace_back(reinterpret_cast<const char*>(bytes), count);
}

std::string Shown() {
  std::string all;
  for (const std::string& piece : handOvers) all += piece;
  return all;
}

std::vector<size_t> Sizes() {
  std::vector<size_t> sizes;
  for (const std::string& piece : handOvers) sizes.push_back(piece.size());
  return sizes;
}

class ConsoleOutputTest : public StopCaptureTest {
 protected:
  void SetUp() override {
    StopCaptureTest::SetUp();
    handOvers.clear();
    SetConsoleSink(Capture);
  }
};

struct Padded {
  const char* text;
  int16_t width;
  std::string shown;
};

TEST_F(ConsoleOutputTest, PutStringPadsToTheWidthAndNeverCuts) {
  const Padded cases[] = {
      {"abc", 10, "       abc"},
      {"abc", 4, " abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "abc"},
      {"abc", 0, "abc"},
      {"abc", -5, "abc"},
      {"", 3, "   "},
      {"", 0, ""},
      {"\r\n\x1A\xFF", 5, " \r\n\x1A\xFF"},  // bytes pass untranslated
  };
  for (const Padded& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " width " + std::to_string(c.width));
    handOvers.clear();
    PutString(c.text, c.width);
    EndWriteStatement();
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(ConsoleOutputTest, PutIntegerPadsItsDecimalText) {
  struct Case {
    int32_t value;
    int16_t width;
    const char* shown;
  };
  const Case cases[] = {
      {2, 0, "2"},         {0, 0, "0"},           {-1, 0, "-1"},
      {32767, 0, "32767"}, {-32768, 0, "-32768"}, {-2147483647 - 1, 0, "-2147483648"},
      {42, 5, "   42"},    {-42, 3, "-42"},       {12345, 2, "12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    handOvers.clear();
    PutInteger(c.value, c.width);
    EndWriteStatement();
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(ConsoleOutputTest, PutRealPadsItsText) {
  struct Case {
    long double value;
    int16_t width, decimals;
    const char* shown;
  };
  const Case cases[] = {
      {0, 10, 4, "    0.0000"},
      {-1, 10, 4, "   -1.0000"},
      {-12345.6789L, 10, 4, "-12345.6789"},
      {1e37L, 10, 4, " 9.99999999999724758E+0036"},
      {2.5L, 10, 0, "         3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    handOvers.clear();
    PutReal(Real48ToExtended(Stored(c.value)), c.width, c.decimals);
    EndWriteStatement();
    EXPECT_EQ(Shown(), c.shown);
  }
}

// A stored value written from its six bytes hands over the very pieces of
// its widened value, wherever in the stream its field begins or ends (the
// usual field is made in the stream itself), in every width and layout.
TEST_F(ConsoleOutputTest, StoredValuesHandOverAsTheirWidenedValues) {
  const long double values[] = {0, -1, 12345.6789L, -0.00004L, 8.7e12L, 9e12L, 1e37L};
  for (long double v : values)
    for (int16_t width : {0, 3, 10, 16, 17, 40})
      for (size_t before = 90; before <= 130; before++) {
        SCOPED_TRACE(testing::Message() << double(v) << " width " << width << " after " << before);
        Ext widened = Real48ToExtended(Stored(v));
        handOvers.clear();
        PutString(std::string(before, 'a'), 0);
        PutReal(widened, width, 4);
        PutString("z", 0);
        EndWriteStatement();
        std::vector<std::string> expected = handOvers;
        handOvers.clear();
        PutString(std::string(before, 'a'), 0);
        PutReal(ExtendedToReal48(widened), width, 4);
        PutString("z", 0);
        EndWriteStatement();
        ASSERT_EQ(handOvers, expected);
      }
}

// Text is held until a line end or the end of the statement.
TEST_F(ConsoleOutputTest, LineEndIsCrLfAndHandsOver) {
  PutString("ab", 0);
  PutString("c", 3);
  EXPECT_TRUE(handOvers.empty());
  PutLineEnd();
  EXPECT_EQ(handOvers, std::vector<std::string>{"ab  c\r\n"});
  PutLineEnd();
  EXPECT_EQ(handOvers.back(), "\r\n");
  // A coefficient line: the fields touch, their blanks the only separator.
  PutReal(Real48ToExtended(Stored(1)), 10, 4);
  PutReal(Real48ToExtended(Stored(2)), 10, 4);
  PutLineEnd();
  EXPECT_EQ(handOvers.back(), "    1.0000    2.0000\r\n");
}

TEST_F(ConsoleOutputTest, FullBufferHandsOver128Bytes) {
  const std::string text(300, 'x');
  PutString(text, 0);
  EXPECT_EQ(Sizes(), (std::vector<size_t>{128, 128}));
  EndWriteStatement();
  EXPECT_EQ(Sizes(), (std::vector<size_t>{128, 128, 44}));
  EXPECT_EQ(Shown(), text);

  handOvers.clear();
  PutString("y", 200);  // the blanks fill the buffer like any byte
  PutLineEnd();
  EXPECT_EQ(Sizes(), (std::vector<size_t>{128, 74}));
  EXPECT_EQ(Shown(), std::string(199, ' ') + "y\r\n");
}

// A stream filled to the last byte is held until one more byte comes, even
// when items of many sizes meet at the boundary; blanks and text alike.
TEST_F(ConsoleOutputTest, ExactlyFullIsHeldUntilTheNextByte) {
  PutString(std::string(100, 'a'), 0);
  PutString("b", 28);  // 27 blanks and "b" end at byte 128
  EXPECT_EQ(Sizes(), (std::vector<size_t>{}));
  PutInteger(12345, 0);
  EXPECT_EQ(Sizes(), (std::vector<size_t>{128}));
  PutString(std::string(123, 'c'), 0);  // 5 + 123: full again, held
  EXPECT_EQ(Sizes(), (std::vector<size_t>{128}));
  EndWriteStatement();
  EXPECT_EQ(Sizes(), (std::vector<size_t>{128, 128}));
  EXPECT_EQ(Shown(),
            std::string(100, 'a') + std::string(27, ' ') + "b12345" + std::string(123, 'c'));
}

// A whole line goes over as its items and line end would: in one piece on
// an empty stream, after what the stream holds otherwise, at the same
// 128-byte boundaries; nothing while an error is pending. A plain line goes
// the same way, to the plain-line sink where it goes in one piece.
TEST_F(ConsoleOutputTest, PutLineHandsOverAsItsItemsWould) {
  static std::vector<std::string> plainHandOvers;
  auto capturePlain = [](const uint8_t* bytes, size_t count) {
    plainHandOvers.emplace_back(reinterpret_cast<const char*>(bytes), count);
  };
  struct Case {
    const char* name;
    std::string before, line;
  };
  const Case cases[] = {
      {"on an empty stream", "", "    1.0000    3.0000\r\n"},
      {"after an item", "abc", "    1.0000    3.0000\r\n"},
      {"across the 128-byte boundary", std::string(120, 'a'), std::string(20, 'b') + "\r\n"},
      {"longer than the stream", "", std::string(140, 'c') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handOvers.clear();
    PutString(c.before, 0);
    PutString(c.line.substr(0, c.line.size() - 2), 0);
    PutLineEnd();
    std::vector<std::string> byItems = handOvers;
    handOvers.clear();
    PutString(c.before, 0);
    PutLine(c.line.data(), c.line.size());
    EXPECT_EQ(handOvers, byItems);
    handOvers.clear();
    plainHandOvers.clear();
    SetPlainLineSink(capturePlain);
    PutString(c.before, 0);
    PutPlainLine(c.line.data(), c.line.size());
    bool whole = c.before.empty() && c.line.size() <= ConsoleOutputCapacity;
    EXPECT_EQ(plainHandOvers, whole ? byItems : std::vector<std::string>{});
    EXPECT_EQ(handOvers, whole ? std::vector<std::string>{} : byItems);
    SetConsoleSink(Capture);  // and no plain-line sink
  }
  handOvers.clear();
  pendingIoError = 106;
  PutLine("x\r\n", 3);
  PutPlainLine("x\r\n", 3);
  EXPECT_TRUE(handOvers.empty());
}

TEST_F(ConsoleOutputTest, NothingIsWrittenWhileAnErrorIsPending) {
  PutString("a", 0);
  pendingIoError = 106;
  PutString("b", 5);
  PutInteger(7, 0);
  PutReal(Real48ToExtended(Stored(1)), 10, 4);
  PutLineEnd();
  EndWriteStatement();
  EXPECT_EQ(Shown(), "a");  // held before the error, written at the statement's end
}

// The break test follows the hand-over: the text is shown, then the run
// stops with 255 and no message.
TEST_F(ConsoleOutputTest, BreakPendingAtAHandOverStops) {
  struct Case {
    const char* name;
    void (*write)();
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {"line end",
       [] {
         PutString("ab", 0);
         PutLineEnd();
       },
       {4}},
      {"end of statement",
       [] {
         PutString("ab", 0);
         EndWriteStatement();
       },
       {2}},
      {"full buffer", [] { PutString(std::string(200, 'z'), 0); }, {128}},
      {"a whole line", [] { PutLine("ab\r\n", 4); }, {4}},
      {"a whole plain line", [] { PutPlainLine("ab\r\n", 4); }, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetConsoleSink(Capture);
    handOvers.clear();
    int status = StatusOf([&] {
      breakPending = true;
      c.write();
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(Sizes(), c.sizes);
    EXPECT_EQ(StopMessage(), "");
    EXPECT_FALSE(breakPending);
  }
}
}  // namespace

namespace {
const Real48 Smallest{{0x01, 0, 0, 0, 0, 0}};
const Real48 Largest{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}};
Real48 Negated(Real48 r) {
  r.bytes[5] ^= 0x80;
  return r;
}

// Each row as the console receives it from PutReal with width 10: the
// blanks, then the text.
TEST(PutRealTable, FourDecimalsOfStoredValues) {
  struct Case {
    const char* name;
    Real48 value;
    int blanks;
    const char* text;
  };
  const Case cases[] = {
      {"0", Stored("0"), 4, "0.0000"},
      {"1", Stored("1"), 4, "1.0000"},
      {"-1", Stored("-1"), 3, "-1.0000"},
      {"0.5", Stored("0.5"), 4, "0.5000"},
      {"10", Stored("10"), 3, "10.0000"},
      {"1234.56789", Stored("1234.56789"), 1, "1234.5679"},
      {"-1234.56789", Stored("-1234.56789"), 0, "-1234.5679"},
      {"12345.6789", Stored("12345.6789"), 0, "12345.6789"},
      {"-12345.6789", Stored("-12345.6789"), 0, "-12345.6789"},
      {"0.03125", Stored("0.03125"), 4, "0.0313"},
      {"-0.03125", Stored("-0.03125"), 3, "-0.0313"},
      {"1.03125", Stored("1.03125"), 4, "1.0313"},
      {"-0.00004", Stored("-0.00004"), 3, "-0.0000"},
      {"0.00005", Stored("0.00005"), 4, "0.0000"},
      {"0.00006", Stored("0.00006"), 4, "0.0001"},
      {"0.0001", Stored("0.0001"), 4, "0.0001"},
      {"2^-128", Smallest, 4, "0.0000"},
      {"-2^-128", Negated(Smallest), 3, "-0.0000"},
      {"0.9999847412109375", Stored("0.9999847412109375"), 4, "1.0000"},
      {"0.99995", Stored("0.99995"), 4, "1.0000"},
      {"9.99995", Stored("9.99995"), 4, "9.9999"},
      {"99999.99999", Stored("99999.99999"), 0, "100000.0000"},
      {"-99999.99999", Stored("-99999.99999"), 0, "-100000.0000"},
      {"123456789", Stored("123456789"), 0, "123456789.0000"},
      {"1e18", Stored("1e18"), 0, "999999999999737856.0000"},
      {"1e20", Stored("1e20"), 0, "99999999999948619800.0000"},
      {"8.8e20", Stored("8.8e20"), 0, "880000000000406848000.0000"},
      {"1e36", Stored("1e36"), 0, "999999999999966543000000000000000000.0000"},
      {"1e37", Stored("1e37"), 0, " 9.99999999999724758E+0036"},
      {"-1e37", Stored("-1e37"), 0, "-9.99999999999724758E+0036"},
      {"largest", Largest, 0, " 1.70141183460314489E+0038"},
      {"-largest", Negated(Largest), 0, "-1.70141183460314489E+0038"},
  };
  InitArithmetic();
  static std::string shown;
  SetConsoleSink([](const uint8_t* bytes, size_t count) {
    shown.append(reinterpret_cast<const char*>(bytes), count);
  });
  for (const Case& c : cases) {
    shown.clear();
    PutReal(Real48ToExtended(c.value), 10, 4);
    EndWriteStatement();
    EXPECT_EQ(shown, std::string(c.blanks, ' ') + c.text) << c.name;
  }
}
}  // namespace
