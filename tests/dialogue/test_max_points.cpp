// --max-points N: the arrays hold N points and a degree up to N-1 (at most
// 255); the reading, the arithmetic and the screen are those of the run
// without it, and past the capacity the run stops with 201 as it always did.
#include <gtest/gtest.h>

#include <string>

#include "tests/dialogue/program_run.h"

using namespace mnk::dialogue;

namespace {
// Points (i, 1 + 2i) for i = 0..count-1, a line each.
std::string Line(int count) {
  std::string data;
  for (int i = 0; i < count; i++)
    data += std::to_string(i) + " " + std::to_string(1 + 2 * i) + "\r\n";
  return data;
}

struct CapacityCase {
  const char* name;
  int maxPoints;  // 0: the option not given
  int held;       // points in the data file
  int count, degree;
  bool capacityStop;  // whether it ends with 201
};

const CapacityCase CapacityCases[] = {
    {"the usual 9 points", 0, 9, 9, 8, false},
    {"a tenth point is past the usual arrays", 0, 10, 10, 1, true},
    {"degree 9 is past the usual matrix", 0, 10, 9, 9, true},
    {"room for 10 points", 10, 10, 10, 1, false},
    {"an eleventh point is past them", 10, 11, 11, 1, true},
    {"degree N-1 is the largest", 12, 12, 12, 11, false},
    {"degree N is past it", 12, 12, 12, 12, true},
    {"fewer than 9: the arrays are smaller", 3, 4, 4, 1, true},
    {"degree 255 is the largest of all", 300, 300, 300, 255, false},
    {"degree 256 is past it, however many points", 300, 300, 300, 256, true},
    {"10000 points", 10000, 10000, 10000, 1, false},
};
}  // namespace

TEST(MaxPoints, SetsTheArraysRoom) {
  ScratchDirectory directory;
  for (const CapacityCase& c : CapacityCases) {
    SCOPED_TRACE(c.name);
    std::string data = directory.Write("points.txt", Line(c.held));
    RunOptions options{true, data.c_str(), nullptr};
    options.maxPoints = c.maxPoints;
    std::string keys = std::to_string(c.count) + " " + std::to_string(c.degree) + "\r0 1\r1\r\r";
    ProgramRun run = RunScripted(options, keys);
    if (c.capacityStop) {
      EXPECT_EQ(run.status, 201);
    } else {
      EXPECT_NE(run.status, 201);
      EXPECT_EQ(run.shown.find("Runtime error 201"), std::string::npos);
    }
  }
}

// Within the usual room, more room changes no byte: the screen, the
// status, the table file.
TEST(MaxPoints, ChangesNothingWithinTheUsualRoom) {
  ScratchDirectory directory;
  std::string data =
      directory.Write("points.txt", "0 1.1\r\n1 2.9\r\n2 9.2\r\n3 19.1\r\n4 32.8\r\n5 51\r\n");
  for (const char* keys : {"6 2\r0 5\r0.5\r\r", "6 5\r-1 6\r0.25\r\r", "6 8\r0 1\r1\r\r",
                           "9 8\r0 1\r1\r\r", "7 x\r"}) {
    SCOPED_TRACE(keys);
    std::string usualTable = directory.Path("usual.tsv"), roomyTable = directory.Path("roomy.tsv");
    ProgramRun usual = RunScripted({true, data.c_str(), usualTable.c_str()}, keys);
    RunOptions roomy{true, data.c_str(), roomyTable.c_str()};
    roomy.maxPoints = 10000;
    ProgramRun more = RunScripted(roomy, keys);
    EXPECT_EQ(more.status, usual.status);
    EXPECT_EQ(more.shown, usual.shown);
    EXPECT_EQ(more.standardError, usual.standardError);
    EXPECT_EQ(FileBytes(roomyTable), FileBytes(usualTable));
  }
}

// The many points' fit is the line they lie on, and the table file lists
// every one of them.
TEST(MaxPoints, FitsAndListsEveryPoint) {
  ScratchDirectory directory;
  std::string data = directory.Write("points.txt", Line(2000));
  std::string table = directory.Path("t.tsv");
  RunOptions options{true, data.c_str(), table.c_str()};
  options.maxPoints = 2000;
  ProgramRun run = RunScripted(options, "2000 1\r0 1\r1\r\r");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.shown.find("    1.0000    2.0000\n"), std::string::npos) << run.shown;
  std::string file = FileBytes(table);
  EXPECT_NE(file.find("# point 2000: 1999 3999 "), std::string::npos);
  EXPECT_EQ(file.find("# point 2001:"), std::string::npos);
}
