// Whole runs of the program, RunProgram with its options, under the
// scripted hosts, and the files they read and write.
#pragma once
#include <string>

#include "dialogue/command_line.h"

struct ProgramRun {
  int status = -1;
  std::string shown;  // a batch run: its screen's rows, each ended by LF
  std::string standardOutput, standardError;
};

// The run with `options` (a batch run's host for options.batch, else the
// terminal's) on the keys `keys`: a batch run's standard input, each CR
// one Enter, whose end is the end of input. The run is made in this
// process, from the state a run starts with, as the fuzz target makes its
// runs: no child process, which an emulated cross build could not make.
ProgramRun RunScripted(const mnk::dialogue::RunOptions& options, const std::string& keys);

// A directory of the test's own, removed with its files at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The path of `name` in it; with `bytes`, the file is written first.
  std::string Path(const std::string& name) const;
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// The file's bytes, or "(none)" when it cannot be read.
std::string FileBytes(const std::string& path);
