// The command line: options for scripts and other programs. Without any
// argument the run is the dialogue on the terminal.
#pragma once

#include "core/least_squares.h"

namespace mnk::dialogue {

struct RunOptions {
  bool batch = false;               // --batch: keys from standard input, rows to standard output
  const char* dataFile = nullptr;   // DATAFILE in place of "C:\данные.txt"; null: that file
  const char* tableFile = nullptr;  // --table FILE: the table also goes there
  const char* plotFile = nullptr;   // --plot FILE: the picture of the fit goes there
  bool comments = false;            // --comments: '#' lines of the data file are passed over
  // --points, --degree, --bounds, --step: the answers' texts, typed ahead
  // in this order, each with its Enter; null for one not given.
  const char* answers[4] = {};
  int maxPoints = 0;  // --max-points N: the arrays hold N points; 0 for the usual 9
};

// Whether any option at all was given: the run then tells what it has to
// tell on standard error at its end.
bool HasOptions(const RunOptions& options);

// Parses argv as getopt_long does by default, with the program's own
// messages. --help and --version write their text and end the process with
// status 0; a bad command line writes one line on standard error and ends
// it with status 1. Nothing else is touched.
RunOptions ParseCommandLine(int argc, char** argv);

// "mnk X.Y.Z", the build's version.
const char* VersionLine();

}  // namespace mnk::dialogue
