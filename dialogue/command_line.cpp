#include "dialogue/command_line.h"

#include <getopt.h>

#include <cstring>
#include <string>
#include <string_view>

#include "dialogue/message.h"
#include "runtime/terminal/host.h"

#ifndef MNK_VERSION
#error "MNK_VERSION comes from the build (the CMake project version)"
#endif

using namespace mnk::terminal;

namespace mnk::dialogue {

namespace {
constexpr int HelpOption = 'h';
constexpr int VersionOption = 256;
constexpr int BatchOption = 257;
constexpr int TableOption = 258;

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {"batch", no_argument, nullptr, BatchOption},
    {"table", required_argument, nullptr, TableOption},
    {nullptr, 0, nullptr, 0},
};

constexpr char Usage[] =
    "Usage: mnk [OPTION]... [DATAFILE]\n"
    "Fit a polynomial to measured points by least squares and print a table.\n"
    "\n"
    "The program asks for the number of points and the degree, reads the points\n"
    "from DATAFILE (by default C:\\\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt: the file "
    "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt in the\n"
    "current directory or in $MNK_DRIVE_C, its name matched without regard to\n"
    "case), prints the coefficients, asks for the bounds and the step of a table\n"
    "and prints it. DATAFILE is opened as given: no drive, no case folding.\n"
    "\n"
    "Options:\n"
    "  --batch       run without a terminal: the keys are read from standard\n"
    "                input, the screen's rows are written to standard output\n"
    "  --table FILE  write the table to FILE as well: a '#' header with the\n"
    "                coefficients (also in full), the points with their\n"
    "                residuals, then one line per row, x TAB p(x)\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "  --            end of the options\n"
    "\n"
    "Exit status (see EXIT STATUS in man mnk):\n"
    "  0        normal end\n"
    "  1        no terminal, a bad command line, a table file that cannot be\n"
    "           made, or output lost\n"
    "  2-5      the data file (missing, no directory, no free handle, no access)\n"
    "  106      a bad number\n"
    "  150-181  a device error on the data file\n"
    "  200, 205, 207  arithmetic: division by zero, a value too large, an\n"
    "           invalid operation\n"
    "  201      capacity: more than 9 points or a degree above 8\n"
    "  255      Ctrl-Break, a break request, or the end of batch input at a\n"
    "           question\n"
    "  128+N    ended by signal N\n"
    "\n"
    "Full documentation: man mnk\n";

void WriteOut(const std::string& text) { HostWriteStandardOutput(text.data(), text.size()); }

[[noreturn]] void BadCommandLine(const std::string& problem) {
  WriteMessage(problem + " (see mnk --help)");
  HostExit(1);
}

bool IsLong(const char* written) { return written && std::strncmp(written, "--", 2) == 0; }

// The option as the user wrote it, for the message: the long word up to
// any "=", or the short letter.
std::string OptionText(int code, const char* written) {
  if (!IsLong(written)) return "-" + ShownName(std::string(1, char(code)));
  std::string_view text = written;
  return ShownName(text.substr(0, text.find('=')));
}

// getopt names a long option it knows in optopt (its code, 'h' for
// --help), and leaves it 0 for one it does not.
[[noreturn]] void RejectOption(int result, const char* written) {
  std::string option = OptionText(optopt, written);
  if (result == ':') BadCommandLine("option '" + option + "' needs an argument");
  if (IsLong(written) && optopt != 0) BadCommandLine("option '" + option + "' takes no argument");
  BadCommandLine("unknown option '" + option + "'");
}

// Takes one option's effect; returns false for a result getopt rejected.
bool TakeOption(int result, RunOptions& options) {
  switch (result) {
    case HelpOption: WriteOut(Usage); HostExit(StatusAfterStandardOutput(0));
    case VersionOption:
      WriteOut(std::string(VersionLine()) + "\n");
      HostExit(StatusAfterStandardOutput(0));
    case BatchOption: options.batch = true; return true;
    case TableOption: options.tableFile = optarg; return true;
  }
  return false;
}
}  // namespace

const char* VersionLine() { return "mnk " MNK_VERSION; }

RunOptions ParseCommandLine(int argc, char** argv) {
  RunOptions options;
  opterr = 0;  // the messages are the program's own
  for (;;) {
    int before = optind;
    int result = getopt_long(argc, argv, ":h", LongOptions, nullptr);
    if (result == -1) break;
    // A rejected word is the one just passed (a short option in a bundle
    // stays in place, optopt names it).
    const char* written = optind > before ? argv[optind - 1] : argv[before];
    if (!TakeOption(result, options)) RejectOption(result, written);
  }
  if (optind < argc) options.dataFile = argv[optind++];
  if (optind < argc) BadCommandLine("more than one data file: '" + ShownName(argv[optind]) + "'");
  return options;
}

}  // namespace mnk::dialogue
