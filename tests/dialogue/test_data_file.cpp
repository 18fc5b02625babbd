// The note on a data file that held fewer points than were asked for: one
// line on standard error after the run, in a run with options; the screen
// and the status are the run's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/dialogue/program_run.h"

using namespace mnk::dialogue;

namespace {
struct NoteCase {
  const char* name;
  const char* data;
  const char* keys;  // typed ahead: the count and degree, the bounds, the step
  const char* note;  // the line on standard error, "" for none
};

const NoteCase Cases[] = {
    {"one point short", "1 1\r\n2 2\r\n3 3\r\n4 4\r\n5 5\r\n6 6\r\n7 7\r\n", "8 1\r0 1\r1\r",
     "mnk: the data file held 7 points; point 8 was read as (0, 0)\n"},
    {"two points short", "1 1\r\n2 2\r\n3 3\r\n4 4\r\n5 5\r\n6 6\r\n7 7\r\n", "9 1\r0 1\r1\r",
     "mnk: the data file held 7 points; points 8 to 9 were read as (0, 0)\n"},
    {"one point held", "1 1\r\n", "2 1\r0 1\r1\r",
     "mnk: the data file held 1 point; point 2 was read as (0, 0)\n"},
    {"an empty file", "", "1 0\r0 1\r1\r",
     "mnk: the data file held 0 points; point 1 was read as (0, 0)\n"},
    {"a Ctrl-Z ends the data",
     "1 1\r\n2 2\r\n\x1a"
     "3 3\r\n",
     "3 1\r0 1\r1\r", "mnk: the data file held 2 points; point 3 was read as (0, 0)\n"},
    {"as many points as asked for", "1 1\r\n2 2\r\n", "2 1\r0 1\r1\r", ""},
    {"a last point whose x is there and y is not", "1 1\r\n2", "2 1\r0 1\r1\r", ""},
};
}  // namespace

TEST(ShortDataFile, IsToldLastOnStandardError) {
  for (const NoteCase& c : Cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    std::string data = directory.Write("points.txt", c.data);
    ProgramRun run = RunScripted({true, data.c_str(), nullptr}, c.keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError, c.note);
    EXPECT_EQ(run.standardOutput, "");
  }
}

// Without options the run is the DOS program's, which tells nothing.
TEST(ShortDataFile, IsNotToldWithoutOptions) {
  ScratchDirectory directory;
  directory.Write("\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt", "1 1\r\n");  // данные.txt
  setenv("MNK_DRIVE_C", directory.Path("").c_str(), 1);
  ProgramRun run = RunScripted({}, "2 1\r0 1\r1\r\r");
  unsetenv("MNK_DRIVE_C");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardError, "");
}
