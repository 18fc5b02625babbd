// The command line, read in the process through the scripted host: each
// argv gives the outcome getopt_long gave it with this option set, the
// same words in the same messages.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "dialogue/command_line.h"
#include "tests/fake_host/fake_host.h"

using namespace mnk::dialogue;
using namespace mnk::fake_host;

namespace {
constexpr char Suffix[] = " (see mnk --help)\n";

// "run", with " batch", " data=F" and " table=F" as set; "help" or
// "version" for their text and status 0; "status S: PROBLEM" for a bad
// command line, from its one line "mnk: PROBLEM (see mnk --help)".
std::string Outcome(std::initializer_list<const char*> words) {
  std::vector<std::string> storage = {"mnk"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  ResetFakeHost();
  try {
    RunOptions options = ParseCommandLine(int(storage.size()), argv.data());
    std::string outcome = "run";
    if (options.batch) outcome += " batch";
    if (options.dataFile) outcome += std::string(" data=") + options.dataFile;
    if (options.tableFile) outcome += std::string(" table=") + options.tableFile;
    if (options.comments) outcome += " comments";
    const char* answerNames[] = {" points=", " degree=", " bounds=", " step="};
    for (int i = 0; i < 4; i++)
      if (options.answers[i]) outcome += answerNames[i] + std::string(options.answers[i]);
    if (options.maxPoints) outcome += " max-points=" + std::to_string(options.maxPoints);
    return outcome;
  } catch (const FakeHostExit& exit) {
    const std::string& out = fakeHost.standardOutput;
    const std::string& error = fakeHost.standardError;
    if (exit.status == 0 && error.empty() && out.starts_with("Usage: mnk [OPTION]... [DATAFILE]\n"))
      return "help";
    if (exit.status == 0 && error.empty() && out == std::string(VersionLine()) + "\n")
      return "version";
    if (!out.empty() || !error.starts_with("mnk: ") || !error.ends_with(Suffix))
      return "unexpected: status " + std::to_string(exit.status) + " out [" + out + "] error [" +
             error + "]";
    return "status " + std::to_string(exit.status) + ": " +
           error.substr(5, error.size() - 5 - (sizeof Suffix - 1));
  }
}

struct Case {
  std::initializer_list<const char*> argv;
  const char* outcome;
};

const Case Cases[] = {
    {{}, "run"},
    // Long options in full, by a unique prefix, with "=" or the next word.
    {{"--batch"}, "run batch"},
    {{"--b"}, "run batch"},
    {{"--table", "t"}, "run table=t"},
    {{"--t", "t"}, "run table=t"},
    {{"--tab=t"}, "run table=t"},
    {{"--table="}, "run table="},
    {{"--table=a=b"}, "run table=a=b"},
    {{"--table", "--help"}, "run table=--help"},  // the next word, whatever it is
    {{"--table", "x", "--table", "y"}, "run table=y"},
    // Options and operands in any order; "--" ends the options, "-" is an operand.
    {{"a.txt", "--batch"}, "run batch data=a.txt"},
    {{"d", "--table", "t", "--batch"}, "run batch data=d table=t"},
    {{"-", "--batch"}, "run batch data=-"},
    {{"--", "-"}, "run data=-"},
    {{"--", "--"}, "run data=--"},
    {{""}, "run data="},
    {{"a.txt", "b.txt"}, "status 1: more than one data file: 'b.txt'"},
    {{"a", "b", "c"}, "status 1: more than one data file: 'b'"},
    {{"--", "a.txt", "--batch"}, "status 1: more than one data file: '--batch'"},
    {{"a", "--", "b"}, "status 1: more than one data file: 'b'"},
    {{"a", "--", "--", "b"}, "status 1: more than one data file: '--'"},
    // Help and version end the run where they stand; the letters of one
    // word are taken in turn.
    {{"--help"}, "help"},
    {{"-h"}, "help"},
    {{"--he"}, "help"},
    {{"-hh"}, "help"},
    {{"-hx"}, "help"},
    {{"--help", "--bogus"}, "help"},
    {{"--version"}, "version"},
    {{"--v"}, "version"},
    {{"--version", "--help"}, "version"},
    {{"a", "b", "--help"}, "help"},  // every option comes before a second operand
    // Faults, the option as written.
    {{"--bogus"}, "status 1: unknown option '--bogus'"},
    {{"--bogus", "--help"}, "status 1: unknown option '--bogus'"},
    {{"--Batch"}, "status 1: unknown option '--Batch'"},
    {{"--batchx"}, "status 1: unknown option '--batchx'"},
    {{"---batch"}, "status 1: unknown option '---batch'"},
    {{"--=x"}, "status 1: unknown option '--'"},  // the empty name begins every option
    {{"-x"}, "status 1: unknown option '-x'"},
    {{"-xh"}, "status 1: unknown option '-x'"},
    {{"-bh"}, "status 1: unknown option '-b'"},
    {{"-="}, "status 1: unknown option '-='"},
    {{"-\x1b"}, "status 1: unknown option '-\\033'"},
    {{"--batch=yes"}, "status 1: option '--batch' takes no argument"},
    {{"--b=yes"}, "status 1: option '--b' takes no argument"},
    {{"--help=x"}, "status 1: option '--help' takes no argument"},
    {{"--he=x"}, "status 1: option '--he' takes no argument"},
    {{"--version="}, "status 1: option '--version' takes no argument"},
    {{"--table"}, "status 1: option '--table' needs an argument"},
    {{"x", "--t"}, "status 1: option '--t' needs an argument"},
    {{"a", "b", "--bogus"}, "status 1: unknown option '--bogus'"},
    {{"a", "b", "--table"}, "status 1: option '--table' needs an argument"},
    // The later options: the answers as typed, in any order on the line;
    // "--b" keeps meaning --batch, "--bo" begins --bounds.
    {{"--comments", "d"}, "run data=d comments"},
    {{"--c"}, "run comments"},
    {{"--step", "0.5", "--bounds=0 4", "--degree", "2", "--points", " 5 "},
     "run points= 5  degree=2 bounds=0 4 step=0.5"},
    {{"--po", "", "--d", "-1"}, "run points= degree=-1"},
    {{"--b", "--bo", "1 2", "--points", "3", "--degree", "1"},
     "run batch points=3 degree=1 bounds=1 2"},
    {{"--bounds", "0 1"}, "status 1: option '--bounds' needs '--degree'"},
    {{"--points", "3", "--step", "1"}, "status 1: option '--step' needs '--bounds'"},
    {{"--degree", "1", "--bounds", "0 1", "--step", "1"},
     "status 1: option '--degree' needs '--points'"},
    {{"--step"}, "status 1: option '--step' needs an argument"},
    {{"--max-points", "10000"}, "run max-points=10000"},
    {{"--m=1"}, "run max-points=1"},
    {{"--max-points", "0"},
     "status 1: option '--max-points' takes a whole number from 1 to 10000, not '0'"},
    {{"--max-points", "10001"},
     "status 1: option '--max-points' takes a whole number from 1 to 10000, not '10001'"},
    {{"--max-points", "+5"},
     "status 1: option '--max-points' takes a whole number from 1 to 10000, not '+5'"},
    {{"--max-points", "000009"},
     "status 1: option '--max-points' takes a whole number from 1 to 10000, not '000009'"},
    {{"--max-points="},
     "status 1: option '--max-points' takes a whole number from 1 to 10000, not ''"},
};
}  // namespace

TEST(CommandLine, EachArgvHasGetoptLongsOutcome) {
  for (const Case& c : Cases) {
    std::string argv;
    for (const char* word : c.argv) argv += std::string(" [") + word + "]";
    EXPECT_EQ(Outcome(c.argv), c.outcome) << "argv:" << argv;
  }
}
