// Reading number tokens and skipping lines: the token rules, the limits, the
// 1A mark, the end of the data, a pending error, refills that split tokens
// and line ends, and disk text read from real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "extended_values.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/real48.h"
#include "runtime/text/disk_text.h"
#include "runtime/text/text_source.h"
#include "stop_capture.h"
#include "tests/fake_host/fake_system.h"

using namespace mnk::text;
using namespace mnk::fake_host;

namespace {
std::string Unread(const TextSource& source) {
  return {reinterpret_cast<const char*>(source.data) + source.position,
          source.length - source.position};
}

// A source whose refills hand over prepared chunks; an empty chunk is a
// refill that delivers nothing.
struct Script {
  std::vector<std::string> chunks;
  size_t next = 0;
  int refills = 0;
};
Script script;

size_t RefillFromScript(TextSource& source) {
  script.refills++;
  if (script.next == script.chunks.size()) return 0;
  const std::string& chunk = script.chunks[script.next++];
  source.data = reinterpret_cast<const uint8_t*>(chunk.data());
  return chunk.size();
}

TextSource ScriptedText(std::vector<std::string> chunks) {
  script = Script{std::move(chunks)};
  TextSource source;
  source.refill = RefillFromScript;
  return source;
}

TextSource OneByteAtATime(std::string_view text) {
  std::vector<std::string> chunks;
  for (char c : text) chunks.emplace_back(1, c);
  return ScriptedText(std::move(chunks));
}

class TextSourceTest : public StopCaptureTest {};

// Token collection hands the parser the bytes between separators, whole:
// a token reads as its text parsed, 0 with error 106 when the parser
// refuses it. (The grammar's cases are the parser's own table.) The token
// after it shows that it ended at the separator.
TEST_F(TextSourceTest, ATokenReadsAsItsTextParsed) {
  for (const char* token : {"$FF", "-2147483648", "2147483648", "12a", "+"}) {
    SCOPED_TRACE(token);
    pendingIoError = 0;
    std::string text = std::string(" \t") + token + "\r\n7";
    TextSource source = MemoryText(text);
    std::optional<int32_t> parsed = ParseInteger(token);
    EXPECT_EQ(ReadInteger(source), parsed.value_or(0));
    EXPECT_EQ(pendingIoError, parsed ? 0 : 106);
    if (parsed) {
      EXPECT_EQ(ReadInteger(source), 7);
    }
  }
  for (const char* token : {"2.5e-3", "-0", "1e$10", "1e4999", "1,5",
                            "\xEF\xBB\xBF"
                            "1"}) {
    SCOPED_TRACE(token);
    pendingIoError = 0;
    std::string text = std::string("\r\n ") + token + "\t7";
    TextSource source = MemoryText(text);
    std::optional<Ext> parsed = ParseReal(token);
    EXPECT_TRUE(SameBits(ReadReal(source), parsed.value_or(ExtOf(0.0L))));
    EXPECT_EQ(pendingIoError, parsed ? 0 : 106);
    if (parsed) {
      EXPECT_EQ(LongDoubleOf(ReadReal(source)), 7.0L);
    }
  }
}

// Every byte from 00 to 20 but 1A separates tokens, alone or in runs.
TEST_F(TextSourceTest, EveryControlByteAndTheBlankSeparate) {
  for (int byte = 0; byte <= 0x20; byte++) {
    if (byte == 0x1A) continue;
    SCOPED_TRACE(byte);
    std::string separator(1, char(byte));
    std::string text = separator + "12" + separator + separator + "-2.5" + separator + "3";
    TextSource source = MemoryText(text);
    EXPECT_EQ(ReadInteger(source), 12);
    EXPECT_EQ(LongDoubleOf(ReadReal(source)), -2.5L);
    EXPECT_EQ(ReadInteger(source), 3);
    EXPECT_EQ(pendingIoError, 0);
  }
}

// Values that read well and only their store decides: too small becomes 0,
// too large stops with 205.
TEST_F(TextSourceTest, RealTokensJudgedAtTheStore) {
  TextSource source = MemoryText("1e-40 -0 1e39");
  EXPECT_EQ(ExtendedToReal48(ReadReal(source)), Real48{});
  EXPECT_EQ(ExtendedToReal48(ReadReal(source)), Real48{});
  Ext big = ReadReal(source);
  EXPECT_EQ(pendingIoError, 0);
  EXPECT_EQ(StatusOf([&] { ExtendedToReal48(big); }), 205);
}

TEST_F(TextSourceTest, NoTokenBeforeTheEndReadsZeroWithoutError) {
  for (std::string text : {"", " \r\n\t", "\x1A", "  \x1A 5"}) {
    TextSource source = MemoryText(text);
    EXPECT_EQ(ReadInteger(source), 0);
    EXPECT_EQ(LongDoubleOf(ReadReal(source)), 0.0L);
    EXPECT_EQ(pendingIoError, 0);
  }
}

// A longer word splits at the limit: the bytes behind it are the next token.
TEST_F(TextSourceTest, TokenLimits) {
  const std::string zerosThenTwelve = std::string(32, '0') + "12";
  TextSource source = MemoryText(zerosThenTwelve);
  EXPECT_EQ(ReadInteger(source), 0);
  EXPECT_EQ(ReadInteger(source), 12);

  const std::string fortyDigits = "1234567890123456789012345678901234567890";
  source = MemoryText(fortyDigits);
  EXPECT_EQ(ReadInteger(source), 0);
  EXPECT_EQ(pendingIoError, 106);  // the first 32 digits are too large
  pendingIoError = 0;
  EXPECT_EQ(ReadInteger(source), 34567890);

  const std::string realOf65 = std::string(63, '0') + "57";
  source = MemoryText(realOf65);
  EXPECT_EQ(LongDoubleOf(ReadReal(source)), 5.0L);
  EXPECT_EQ(LongDoubleOf(ReadReal(source)), 7.0L);

  const std::string exactly32 = std::string(31, '0') + "9 8";
  source = MemoryText(exactly32);
  EXPECT_EQ(ReadInteger(source), 9);
  EXPECT_EQ(ReadInteger(source), 8);
}

TEST_F(TextSourceTest, EndOfDataMarkIsNeverConsumed) {
  TextSource source = MemoryText(
      "5\x1A"
      "6\r\n7");
  EXPECT_EQ(ReadInteger(source), 5);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(ReadInteger(source), 0);
    EXPECT_EQ(LongDoubleOf(ReadReal(source)), 0.0L);
    SkipToLineEnd(source);
    EXPECT_EQ(Unread(source),
              "\x1A"
              "6\r\n7");
  }
  EXPECT_EQ(pendingIoError, 0);
}

TEST_F(TextSourceTest, EndOfDataIsFinal) {
  TextSource source = ScriptedText({"1 ", "", "2"});
  EXPECT_EQ(ReadInteger(source), 1);
  EXPECT_EQ(ReadInteger(source), 0);
  EXPECT_EQ(ReadInteger(source), 0);
  SkipToLineEnd(source);
  EXPECT_TRUE(source.ended);
  EXPECT_EQ(script.refills, 2);  // never asked again after the empty refill
}

// Whether a token comes before the end: only separators are passed, across
// refills, and the token or the 1A mark stays next.
TEST_F(TextSourceTest, EndsBeforeNextToken) {
  TextSource source = ScriptedText({" \r\n", "\t5 ",
                                    "\x1A"
                                    "6"});
  EXPECT_FALSE(EndsBeforeNextToken(source));
  EXPECT_EQ(ReadInteger(source), 5);
  EXPECT_TRUE(EndsBeforeNextToken(source));
  EXPECT_EQ(Unread(source),
            "\x1A"
            "6");
  TextSource empty = MemoryText(" \r\n ");
  EXPECT_TRUE(EndsBeforeNextToken(empty));
  pendingIoError = 106;
  TextSource pending = MemoryText("");
  EXPECT_FALSE(EndsBeforeNextToken(pending));
  pendingIoError = 0;
}

// A pending error makes every read a no-op: nothing is consumed, no refill
// is asked for, the first error stays.
TEST_F(TextSourceTest, PendingErrorStopsEveryRead) {
  TextSource source = MemoryText("abc 5\r\n6");
  EXPECT_EQ(ReadInteger(source), 0);
  EXPECT_EQ(pendingIoError, 106);
  std::string rest = Unread(source);
  EXPECT_EQ(rest, " 5\r\n6");  // the bad token stays consumed
  EXPECT_EQ(ReadInteger(source), 0);
  EXPECT_EQ(LongDoubleOf(ReadReal(source)), 0.0L);
  SkipToLineEnd(source);
  EXPECT_EQ(Unread(source), rest);

  pendingIoError = 5;
  TextSource waiting = ScriptedText({"7"});
  EXPECT_EQ(LongDoubleOf(ReadReal(waiting)), 0.0L);
  SkipToLineEnd(waiting);
  EXPECT_EQ(script.refills, 0);
  EXPECT_EQ(pendingIoError, 5);
}

struct LineSkip {
  const char* text;
  bool lineFeedEndsLine;
  const char* rest;
};

TEST_F(TextSourceTest, SkipToLineEnd) {
  const LineSkip cases[] = {
      {"ab 1\r\nxy", false, "xy"},
      {"ab 1\r\nxy", true, "xy"},
      {"ab\rxy", false, "xy"},
      {"ab\rxy", true, "xy"},
      {"ab\r\r\nxy", false, "\r\nxy"},
      {"ab\rx\n", false, "x\n"},
      {"ab\nxy\r\nz", false, "z"},
      {"ab\nxy\r\nz", true, "xy\r\nz"},
      {"ab\n\r\nxy", true, "\r\nxy"},
      {"\r\nxy", false, "xy"},
      {"ab\x1A\r\nxy", true, "\x1A\r\nxy"},
      {"ab\r\x1A", false, "\x1A"},
      {"ab", false, ""},
      {"ab\r", true, ""},
  };
  for (const LineSkip& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)) +
                 (c.lineFeedEndsLine ? " disk" : " console"));
    TextSource source = MemoryText(c.text);
    source.lineFeedEndsLine = c.lineFeedEndsLine;
    SkipToLineEnd(source);
    EXPECT_EQ(Unread(source), c.rest);
  }
}

TEST_F(TextSourceTest, LineEndSplitAcrossRefills) {
  TextSource source = ScriptedText({"ab\r", "\nxy"});
  SkipToLineEnd(source);
  EXPECT_EQ(Unread(source), "xy");
  TextSource other = ScriptedText({"ab\r", "x\n"});
  SkipToLineEnd(other);
  EXPECT_EQ(Unread(other), "x\n");
}

// The same statements over the text whole and delivered a byte at a time.
TEST_F(TextSourceTest, RefillsDoNotShowInTheResults) {
  const std::string text =
      "  12\t-3.5e1 9\r\n$FF\r\n\r\n" + std::string(32, '0') + "12 2.5e-3 x\r\n\x1A 4";
  auto readAll = [](TextSource& source) {
    std::vector<long double> got;
    got.push_back(ReadInteger(source));
    got.push_back(LongDoubleOf(ReadReal(source)));
    SkipToLineEnd(source);
    got.push_back(ReadInteger(source));
    SkipToLineEnd(source);
    SkipToLineEnd(source);
    got.push_back(ReadInteger(source));
    got.push_back(ReadInteger(source));
    got.push_back(LongDoubleOf(ReadReal(source)));
    SkipToLineEnd(source);
    got.push_back(ReadInteger(source));
    got.push_back(pendingIoError);
    return got;
  };
  TextSource whole = MemoryText(text);
  std::vector<long double> expected = readAll(whole);
  EXPECT_EQ(expected,
            (std::vector<long double>{12, -35, 255, 0, 12, LongDoubleOf(ExtOf(0.0025L)), 0, 0}));
  TextSource pieces = OneByteAtATime(text);
  EXPECT_EQ(readAll(pieces), expected);
}

// Disk text through real files.
class DiskTextTest : public TextSourceTest {
 protected:
  void SetUp() override {
    TextSourceTest::SetUp();
    char pattern[] = "/tmp/mnk-disk-text-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    for (int fd : opened) ::close(fd);
    std::string command = "rm -rf '" + directory + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TextSourceTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = directory + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    return path;
  }
  TextSource Open(const std::string& path) {
    TextSource source;
    OpenDiskText(source, path.c_str());
    if (source.fd >= 0) opened.push_back(source.fd);
    return source;
  }
  uint16_t OpenCode(const std::string& path) {
    pendingIoError = 0;
    Open(path);
    return pendingIoError;
  }
  std::string directory;
  std::vector<int> opened;
};

struct Points {
  std::vector<std::pair<long double, long double>> points;
  uint16_t error = 0;
  friend bool operator==(const Points&, const Points&) = default;
};

void PrintTo(const Points& p, std::ostream* os) {
  for (auto [x, y] : p.points) *os << "(" << double(x) << "," << double(y) << ")";
  *os << " error " << p.error;
}

// The data file's statements: x, then y and the rest of its line; each
// statement is checked before the next.
Points ReadPointsFrom(TextSource& source, int count) {
  Points result;
  for (int i = 0; i < count && pendingIoError == 0; i++) {
    long double x = LongDoubleOf(ReadReal(source));
    if (pendingIoError != 0) break;
    long double y = LongDoubleOf(ReadReal(source));
    SkipToLineEnd(source);
    if (pendingIoError != 0) break;
    result.points.push_back({x, y});
  }
  result.error = pendingIoError;
  return result;
}

struct DataFile {
  const char* name;
  std::string content;
  int count;
  Points expected;
};

TEST_F(DiskTextTest, DataFileLayouts) {
  const DataFile cases[] = {
      {"comment after y", "0 1\r\n1 3.5\r\n2 5 fitted\r\n", 3, {{{0, 1}, {1, 3.5L}, {2, 5}}}},
      {"one number a line", "1\r\n2\r\n3\r\n4\r\n", 2, {{{1, 2}, {3, 4}}}},
      {"all on one line", "1 2 3 4\r\n", 2, {{{1, 2}, {0, 0}}}},
      {"extra number ignored", "1 2 9\r\n3 4\r\n", 2, {{{1, 2}, {3, 4}}}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "1 2\r\n",
       1,
       {{}, 106}},
      {"decimal comma", "1,5 2\r\n", 1, {{}, 106}},
      {"LF alone ends a line", "1 2\n3 4\n", 2, {{{1, 2}, {3, 4}}}},
      {"CR alone", "1 2\r3 4\r", 2, {{{1, 2}, {3, 4}}}},
      {"no final line end", "1 2\r\n3 4", 3, {{{1, 2}, {3, 4}, {0, 0}}}},
      {"1A after line two",
       "1 2\r\n3 4\r\n\x1A"
       "5 6\r\n",
       3,
       {{{1, 2}, {3, 4}, {0, 0}}}},
      {"tabs and blank lines", "\t1\t\r\n\r\n2\r\n", 1, {{{1, 2}}}},
  };
  for (const DataFile& c : cases) {
    SCOPED_TRACE(c.name);
    pendingIoError = 0;
    TextSource source = Open(Write("data.txt", c.content));
    EXPECT_EQ(ReadPointsFrom(source, c.count), c.expected);
  }
}

// A token and a CR LF pair that straddle the file's read chunks.
TEST_F(DiskTextTest, ChunkBoundaries) {
  std::string content(DiskTextChunk - 2, ' ');
  content += "12345\r\n";  // the token straddles
  content += std::string(DiskTextChunk - content.size() % DiskTextChunk - 1, '\t');
  content += "\r\n7\r\n";  // the CR LF straddles
  TextSource source = Open(Write("long.txt", content));
  EXPECT_EQ(ReadInteger(source), 12345);
  SkipToLineEnd(source);
  SkipToLineEnd(source);
  EXPECT_EQ(ReadInteger(source), 7);
  EXPECT_EQ(ReadInteger(source), 0);
  EXPECT_EQ(pendingIoError, 0);
}

// Files opened one after another on the same descriptor number share its
// buffer; files open at once keep their own.
TEST_F(DiskTextTest, ReopeningKeepsEachFilesText) {
  std::string first = Write("first.txt", "1 2\r\n");
  std::string second = Write("second.txt", "3 4\r\n");
  TextSource a = Open(first);
  TextSource b = Open(second);
  EXPECT_EQ(ReadInteger(a), 1);
  EXPECT_EQ(ReadInteger(b), 3);
  EXPECT_EQ(ReadInteger(a), 2);
  EXPECT_EQ(ReadInteger(b), 4);
  ::close(a.fd);
  opened.erase(opened.begin());
  TextSource again = Open(second);
  EXPECT_EQ(again.fd, a.fd);
  EXPECT_EQ(again.buffer, a.buffer);
  EXPECT_EQ(ReadInteger(again), 3);
  EXPECT_EQ(ReadInteger(b), 0);  // b is at its end, untouched by the reopening
  EXPECT_EQ(pendingIoError, 0);
}

TEST_F(DiskTextTest, OpenFailuresGiveDosCodes) {
  std::string file = Write("plain.txt", "1");
  EXPECT_EQ(OpenCode(directory + "/missing.txt"), 2);
  EXPECT_EQ(OpenCode("mnk-no-such-file-in-the-working-directory.txt"), 2);
  EXPECT_EQ(OpenCode(directory + "/no-such-dir/data.txt"), 3);
  EXPECT_EQ(OpenCode(file + "/data.txt"), 3);  // a file where a directory should be
  EXPECT_EQ(OpenCode(directory), 5);
  EXPECT_EQ(OpenCode(file), 0);
}

TEST_F(DiskTextTest, UnreadableFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  std::string file = Write("locked.txt", "1");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  EXPECT_EQ(OpenCode(file), 5);
}

TEST_F(DiskTextTest, NoFreeHandleIsFour) {
  std::string file = Write("plain.txt", "1");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int probe = ::dup(0);  // the lowest free descriptor: allow none above it
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);
  // Nothing but the open while no descriptor is free: the sanitizers' own
  // checks need one (a member call's type check opens a pipe).
  TextSource source;
  pendingIoError = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  OpenDiskText(source, file.c_str());
  uint16_t code = pendingIoError;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  if (source.fd >= 0) opened.push_back(source.fd);
  EXPECT_EQ(code, 4);
}

// A read that fails sets its code and ends the data; nothing reads after it.
TEST_F(DiskTextTest, ReadFailureEndsTheData) {
  std::string file = Write("plain.txt", "1 2\r\n");
  TextSource source = Open(file);
  int writeOnly = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(writeOnly, 0);
  ASSERT_GE(::dup2(writeOnly, source.fd), 0);  // reads now fail with EBADF
  ::close(writeOnly);
  EXPECT_EQ(ReadInteger(source), 0);
  EXPECT_EQ(pendingIoError, 6);
  EXPECT_TRUE(source.ended);
  pendingIoError = 0;
  EXPECT_EQ(ReadInteger(source), 0);
  EXPECT_EQ(pendingIoError, 0);
}

// The system's failures on the data file, put in by the scripted system:
// an interrupted open or read is made again, a failing one gives its code.
TEST_F(DiskTextTest, InterruptedCallsAreMadeAgainFailingOnesGiveTheirCode) {
  struct Case {
    InjectedFailure failure;
    int32_t value;
    uint16_t code;
    int calls;  // of the failing kind
  };
  const Case cases[] = {
      {{SystemCall::OpenForReading, EINTR, 0, 2}, 12, 0, 3},
      {{SystemCall::Read, EINTR, 0, 2}, 12, 0, 4},  // and the read that finds the end
      {{SystemCall::Read, EIO}, 0, 161, 1},
      {{SystemCall::OpenForReading, EIO}, 0, 162, 1},
  };
  std::string file = Write("plain.txt", "12");
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.failure.call));
    ResetFakeSystem();
    fakeSystem.failures = {c.failure};
    pendingIoError = 0;
    TextSource source = Open(file);
    if (pendingIoError == 0) {
      EXPECT_EQ(ReadInteger(source), c.value);
    }
    EXPECT_EQ(pendingIoError, c.code);
    EXPECT_EQ(fakeSystem.calls[int(c.failure.call)], c.calls);
  }
  ResetFakeSystem();
  pendingIoError = 0;
}

struct ErrnoCase {
  int error;
  DiskCall call;
  uint16_t code;
};

TEST(DosErrorCode, MapsHostErrors) {
  const ErrnoCase cases[] = {
      {ENOENT, DiskCall::Open, 2},  {ENOTDIR, DiskCall::Open, 3}, {ENAMETOOLONG, DiskCall::Open, 3},
      {EMFILE, DiskCall::Open, 4},  {ENFILE, DiskCall::Open, 4},  {EACCES, DiskCall::Open, 5},
      {EPERM, DiskCall::Open, 5},   {EISDIR, DiskCall::Open, 5},  {EISDIR, DiskCall::Read, 5},
      {EIO, DiskCall::Open, 162},   {EIO, DiskCall::Read, 161},   {EBADF, DiskCall::Read, 6},
      {EXDEV, DiskCall::Read, 162},
  };
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(DosErrorCode(c.error, c.call), c.code);
  }
}
}  // namespace
