// The export file where the system refuses: a write that fails keeps the
// whole lines before it and ends with the reason, an interrupted write is
// taken again, an old file is replaced whole or not at all, and a rename
// that fails loses nothing. The scripted system puts the failures in; the
// files are real.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/run_flags.h"
#include "runtime/text/export_file.h"
#include "tests/fake_host/fake_system.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::fake_host;

namespace {
// The one file these tests open, again and again.
ExportFile& File() {
  static ExportFile& file = MakeExportFile();
  return file;
}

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
    AppendToExportLine(File(), text.data(), text.size());
    row ? CommitExportRow(File()) : CommitExportLine(File());
  }
  // A line that is no row (the file knows rows by what it is told, not by
  // their text) and four rows: 9 bytes, then 6 a row.
  void OpenWithTable() {
    ASSERT_EQ(OpenExportFile(File(), path.c_str(), EndLine), 0);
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

// The names in a directory, sorted, each followed by a blank.
std::string Listing(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listed = opendir(directory.c_str());
  while (dirent* entry = readdir(listed))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  closedir(listed);
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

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
    std::remove(path.c_str());  // no old file: the cut-back table takes its place
    fakeSystem.fileRoom = 20;
    fakeSystem.fullError = c.error;
    OpenWithTable();
    FlushExportFileBeforeWait(File());
    EXPECT_EQ(ExportFileError(File()), c.error);
    Line("row 5", true);  // a file that refused a line gets no later one
    if (c.roomAfter) fakeSystem.fileRoom = -1;
    FinishExportFile(File(), nullptr);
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
  FlushExportFileBeforeWait(File());
  EXPECT_EQ(fakeSystem.calls[int(SystemCall::Write)], 3);
  FinishExportFile(File(), nullptr);
  EXPECT_EQ(ExportFileError(File()), 0);
  EXPECT_EQ(Read(path), std::string(WholeTable) + "# end 4\n");
}

// A break that interrupts the write before a wait leaves the lines for
// later (the run stops for it next); the end's flush takes them anyway.
TEST_F(ExportFileTest, ABreakCutsShortTheFlushBeforeAWaitOnly) {
  fakeSystem.failures = {{SystemCall::Write, EINTR, 0, 2}};
  OpenWithTable();
  breakPending = true;
  FlushExportFileBeforeWait(File());
  EXPECT_EQ(fakeSystem.calls[int(SystemCall::Write)], 1);
  EXPECT_EQ(Read(Temporary()), "");
  FlushExportFileAtEnd(File());
  breakPending = false;
  EXPECT_EQ(fakeSystem.calls[int(SystemCall::Write)], 3);
  EXPECT_EQ(Read(Temporary()), WholeTable);
  FinishExportFile(File(), nullptr);
}

// A rename that fails (another device, a file system that does not rename
// over a file, a full disk) leaves the old file as it was and the table
// whole in the temporary file beside it, and says so once.
TEST_F(ExportFileTest, ARefusedRenameLosesNothing) {
  for (int error : {EXDEV, EEXIST, ENOSPC}) {
    SCOPED_TRACE(std::strerror(error));
    std::ofstream(path) << "old\n";
    fakeSystem.failures = {{SystemCall::Rename, error}};
    OpenWithTable();
    EXPECT_FALSE(TellExportRenameFailure(File()));
    FinishExportFile(File(), nullptr);
    EXPECT_EQ(Read(path), "old\n");
    EXPECT_EQ(Read(Temporary()), std::string(WholeTable) + "# end 4\n");
    EXPECT_TRUE(TellExportRenameFailure(File()));
    std::remove(Temporary().c_str());
    ResetFakeSystem();
  }
}

// An old file is replaced only by a table written whole and synced: a
// write or a sync that fails, in the main flow or in a signal's end,
// leaves it as it was, and nothing beside it.
TEST_F(ExportFileTest, AnOldFileStaysUnlessTheNewTableIsWhole) {
  struct Case {
    const char* what;
    InjectedFailure failure;
    int64_t room;
    bool atSignal;
  };
  for (Case c : {Case{"full", {SystemCall::Write, 0, 0, 0}, 20, false},
                 Case{"write", {SystemCall::Write, EIO, 0, 1}, -1, false},
                 Case{"sync", {SystemCall::Sync, EIO, 0, 1}, -1, false},
                 Case{"write at a signal", {SystemCall::Write, EIO, 0, 1}, -1, true},
                 Case{"sync at a signal", {SystemCall::Sync, EIO, 0, 1}, -1, true}}) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << "old\n";
    fakeSystem.failures = {c.failure};
    fakeSystem.fileRoom = c.room;
    OpenWithTable();
    if (c.atSignal) {
      std::timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      ExportFileBlock(File()).finish("SIGTERM", now);
    } else {
      FlushExportFileBeforeWait(File());
      FinishExportFile(File(), nullptr);
      EXPECT_NE(ExportFileError(File()), 0);
    }
    EXPECT_FALSE(TellExportRenameFailure(File()));
    EXPECT_EQ(Read(path), "old\n");
    EXPECT_EQ(Listing(directory), "table.tsv ");
    ResetFakeSystem();
  }
  // Whole, it is synced before the rename and its directory after.
  OpenWithTable();
  FinishExportFile(File(), nullptr);
  EXPECT_EQ(Read(path), std::string(WholeTable) + "# end 4\n");
  EXPECT_EQ(fakeSystem.calls[int(SystemCall::Sync)], 1);
  EXPECT_EQ(fakeSystem.calls[int(SystemCall::SyncDirectory)], 1);
}

// A file made whole at its end: its lines come at the end, also at a
// signal's end, whose drains take them block after block (far more than
// one block's worth); one that has none by then leaves the old file. It is
// one document, whole or none: a write or a sync it refuses among them
// leaves the old file, and without one no file at all, never its whole
// lines; written in place (the directory refuses a new file), it is
// emptied.
int linesAtEnd = 0;  // how many lines the end makes
std::string endCause;
void MakeLinesAtEnd(const char* cause) {
  endCause = cause ? cause : "none";
  for (int i = 0; i < linesAtEnd; i++) {
    std::string line = "line " + std::to_string(i) + std::string(90, '.');
    AppendToExportLine(File(), line.data(), line.size());
    CommitExportLine(File());
  }
}

TEST_F(ExportFileTest, LinesMadeAtTheEndAreWholeOrNone) {
  enum Left { Replaced, Old, NoFile, Emptied };
  struct Case {
    const char* what;
    int lines;
    bool atSignal;
    std::vector<InjectedFailure> failures;
    int64_t room;
    bool old;
    Left left;
  };
  const InjectedFailure refusedWrite = {SystemCall::Write, EIO, 1, 1000};
  const InjectedFailure refusedSync = {SystemCall::Sync, EIO, 0, 1};
  const InjectedFailure noNewFile = {SystemCall::OpenForWriting, EACCES, 1, 1};
  for (const Case& c : {
           Case{"main flow", 3000, false, {}, -1, true, Replaced},
           Case{"signal", 3000, true, {}, -1, true, Replaced},
           Case{"main flow, no old file", 3000, false, {}, -1, false, Replaced},
           Case{"no lines", 0, true, {}, -1, true, Old},
           Case{"a refused write", 3000, false, {refusedWrite}, -1, true, Old},
           Case{"a refused write at a signal", 3000, true, {refusedWrite}, -1, true, Old},
           Case{"a full disk, no old file", 3000, false, {}, 100000, false, NoFile},
           Case{"a full disk at a signal, no old file", 3000, true, {}, 100000, false, NoFile},
           Case{"a refused write, no old file", 3000, false, {refusedWrite}, -1, false, NoFile},
           Case{"a refused sync, no old file", 3000, false, {refusedSync}, -1, false, NoFile},
           Case{"a full disk, in place", 3000, false, {noNewFile}, 100000, true, Emptied},
       }) {
    SCOPED_TRACE(c.what);
    std::remove(path.c_str());
    if (c.old) std::ofstream(path) << "old\n";
    fakeSystem.failures = c.failures;
    fakeSystem.fileRoom = c.room;
    linesAtEnd = c.lines;
    ASSERT_EQ(OpenExportFile(File(), path.c_str(), EndLine, MakeLinesAtEnd), 0);
    if (c.atSignal) {
      std::timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      ExportFileBlock(File()).finish("SIGTERM", now);
    } else {
      FinishExportFile(File(), nullptr);
      EXPECT_EQ(ExportFileError(File()) != 0, c.left != Replaced);
    }
    EXPECT_EQ(endCause, c.atSignal ? "SIGTERM" : "none");
    std::string expected;
    if (c.left == Replaced) {
      for (int i = 0; i < c.lines; i++)
        expected += "line " + std::to_string(i) + std::string(90, '.') + "\n";
      expected += c.atSignal ? "# stopped 0: SIGTERM\n" : "# end 0\n";
    }
    if (c.left == Old) expected = "old\n";
    EXPECT_EQ(Read(path), expected);
    EXPECT_EQ(Listing(directory), c.left == NoFile ? "" : "table.tsv ");
    ResetFakeSystem();
  }
}

// Where the old file cannot be replaced without losing something (its
// directory refuses a new file, the new one cannot have its owner), it is
// written in place, and emptied only when the table starts.
TEST_F(ExportFileTest, AFileThatCannotBeReplacedIsWrittenInPlace) {
  struct Case {
    const char* what;
    InjectedFailure failure;
  };
  for (Case c : {Case{"directory not writable", {SystemCall::OpenForWriting, EACCES, 1, 1}},
                 Case{"owner not kept", {SystemCall::SetOwner, EPERM}}}) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << "old\n";
    if (c.failure.call == SystemCall::SetOwner && chown(path.c_str(), 4321, 4321) != 0) {
      ResetFakeSystem();
      continue;  // only root gives a file to another user
    }
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    fakeSystem.failures = {c.failure};
    ASSERT_EQ(OpenExportFile(File(), path.c_str(), EndLine), 0);
    FinishExportFile(File(), nullptr);  // an end before the table: the old one stays
    EXPECT_EQ(Read(path), "old\n");
    ResetFakeSystem();
    fakeSystem.failures = {c.failure};
    OpenWithTable();
    FinishExportFile(File(), nullptr);
    EXPECT_EQ(Read(path), std::string(WholeTable) + "# end 4\n");
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(Listing(directory), "table.tsv ");
    ResetFakeSystem();
  }
}

// The path as the shell's ">" takes it: a symbolic link is followed, also
// to a file not made yet; a loop of links and the empty path are refused.
TEST_F(ExportFileTest, TheFileIsFoundAsTheShellFindsIt) {
  ASSERT_EQ(symlink("target.tsv", path.c_str()), 0);
  OpenWithTable();
  FinishExportFile(File(), nullptr);
  char target[64] = "";
  EXPECT_GT(readlink(path.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "target.tsv");
  EXPECT_EQ(Read(directory + "/target.tsv"), std::string(WholeTable) + "# end 4\n");
  std::string loop = directory + "/loop";
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  EXPECT_EQ(OpenExportFile(File(), loop.c_str(), EndLine), ELOOP);
  EXPECT_EQ(OpenExportFile(File(), "", EndLine), ENOENT);
  EXPECT_EQ(Listing(directory), "loop table.tsv target.tsv ");
}

// The temporary name keeps within the name limit, for the longest name a
// file can have beside it.
TEST_F(ExportFileTest, ALongNameHasATemporaryNameWithinTheLimit) {
  path = directory + "/" + std::string(254, 'n');
  OpenWithTable();
  FinishExportFile(File(), nullptr);
  EXPECT_EQ(Read(path), std::string(WholeTable) + "# end 4\n");
}

// A temporary file a run killed outright left is removed by the next run
// on that file once its process is gone; one of a live process, and names
// not of that pattern, stay.
TEST_F(ExportFileTest, TemporaryFilesOfGoneRunsAreRemoved) {
  const char* names[] = {".table.tsv.mnk-1-0", ".table.tsv.mnk-1-x", ".other.mnk-1-0"};
  for (const char* name : names) std::ofstream(directory + "/" + name) << "left\n";
  OpenWithTable();  // process 1 lives
  FinishExportFile(File(), nullptr);
  EXPECT_EQ(Listing(directory), ".other.mnk-1-0 .table.tsv.mnk-1-0 .table.tsv.mnk-1-x table.tsv ");
  ResetFakeSystem();
  fakeSystem.failures = {{SystemCall::ProbeProcess, ESRCH}};
  OpenWithTable();
  FinishExportFile(File(), nullptr);
  EXPECT_EQ(Listing(directory), ".other.mnk-1-0 .table.tsv.mnk-1-x table.tsv ");
}
}  // namespace
