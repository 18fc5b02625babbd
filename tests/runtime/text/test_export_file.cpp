// The export file where the system refuses: a write that fails keeps the
// whole lines before it and ends with the reason, an interrupted write is
// taken again, and a rename that fails loses nothing. The scripted system
// puts the failures in; the files are real.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/base/run_flags.h"
#include "runtime/text/export_file.h"
#include "tests/fake_host/fake_system.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::fake_host;

namespace {
// The end line of these tests: the count and the cause.
size_t EndLine(char* line, long rows, const char* cause) {
  int length = cause ? std::snprintf(line, ExportLineMax, "# stopped %ld: %s\n", rows, cause)
                     : std::snprintf(line, ExportLineMax, "# end %ld\n", rows);
  return size_t(length);
}

class ExportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakeSystem();
    char pattern[] = "/tmp/mnk-export-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    path = directory + "/table.tsv";
  }
  void TearDown() override {
    ResetFakeSystem();
    std::string command = "rm -rf '" + directory + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void Line(const std::string& text, bool row) {
    AppendToExportLine(text.data(), text.size());
    row ? CommitExportRow() : CommitExportLine();
  }
  // A line that is no row (the file knows rows by what it is told, not by
  // their text) and four rows: 9 bytes, then 6 a row.
  void OpenWithTable() {
    ASSERT_EQ(OpenExportFile(path.c_str(), EndLine), 0);
    Line("columns:", false);
    for (int i = 1; i <= 4; i++) Line("row " + std::to_string(i), true);
  }
  // Where a regular file's table is until the end.
  std::string Temporary() const {
    return directory + "/.table.tsv.mnk-" + std::to_string(getpid()) + "-0";
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string directory, path;
};

const char* const WholeTable = "columns:\nrow 1\nrow 2\nrow 3\nrow 4\n";

// The file takes 20 bytes, the first line, row 1 and most of row 2: it is cut
// back to row 1. Where the room comes back (the cut freed it) the end line
// names the rows kept and why; where it does not, the file ends there,
// without an end line.
TEST_F(ExportFileTest, ARefusedWriteKeepsTheWholeLinesAndTellsWhy) {
  struct Case {
    int error;
    bool roomAfter;
  };
  for (Case c : {Case{ENOSPC, true}, Case{EIO, true}, Case{EFBIG, true}, Case{ENOSPC, false}}) {
    SCOPED_TRACE(std::strerror(c.error));
    fakeSystem.fileRoom = 20;
    fakeSystem.fullError = c.error;
    OpenWithTable();
    FlushExportFileBeforeWait();
    EXPECT_EQ(ExportFileError(), c.error);
    Line("row 5", true);  // a file that refused a line gets no later one
    if (c.roomAfter) fakeSystem.fileRoom = -1;
    FinishExportFile(nullptr);
    std::string kept = "columns:\nrow 1\n";
    EXPECT_EQ(Read(path),
              c.roomAfter ? kept + "# stopped 1: " + std::strerror(c.error) + "\n" : kept);
    ResetFakeSystem();
  }
}

// EINTR is no failure: the write is made again, also while the run waits.
TEST_F(ExportFileTest, AnInterruptedWriteIsTakenAgain) {
  fakeSystem.failures = {{SystemCall::Write, EINTR, 0, 2}, {SystemCall::Write, EINTR, 3, 1}};
  OpenWithTable();
  FlushExportFileBeforeWait();
  EXPECT_EQ(fakeSystem.calls[int(SystemCall::Write)], 3);
  FinishExportFile(nullptr);
  EXPECT_EQ(ExportFileError(), 0);
  EXPECT_EQ(Read(path), std::string(WholeTable) + "# end 4\n");
}

// A break that interrupts the write before a wait leaves the lines for
// later (the run stops for it next); the end's flush takes them anyway.
TEST_F(ExportFileTest, ABreakCutsShortTheFlushBeforeAWaitOnly) {
  fakeSystem.failures = {{SystemCall::Write, EINTR, 0, 2}};
  OpenWithTable();
  breakPending = true;
  FlushExportFileBeforeWait();
  EXPECT_EQ(fakeSystem.calls[int(SystemCall::Write)], 1);
  EXPECT_EQ(Read(Temporary()), "");
  FlushExportFileAtEnd();
  breakPending = false;
  EXPECT_EQ(fakeSystem.calls[int(SystemCall::Write)], 3);
  EXPECT_EQ(Read(Temporary()), WholeTable);
  FinishExportFile(nullptr);
}

// A rename that fails leaves the old file as it was and the table whole in
// the temporary file beside it.
TEST_F(ExportFileTest, ARefusedRenameLosesNothing) {
  std::ofstream(path) << "old\n";
  fakeSystem.failures = {{SystemCall::Rename, EXDEV}};
  OpenWithTable();
  FinishExportFile(nullptr);
  EXPECT_EQ(Read(path), "old\n");
  EXPECT_EQ(Read(Temporary()), std::string(WholeTable) + "# end 4\n");
}
}  // namespace
