#include "dialogue/command_line.h"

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
enum class Action {
  Help,
  Version,
  Batch,
  Table,
  Plot,
  Comments,
  Points,
  Degree,
  Bounds,
  Step,
  MaxPoints
};

// Every option: its long name, its letter (0 for none; a letter takes no
// argument), whether it takes an argument.
struct KnownOption {
  const char* name;
  char letter;
  Action action;
  bool takesArgument;
  // The shortest prefix that names it: "--b" was --batch before --bounds
  // came, and stays so.
  size_t shortest = 1;
};

constexpr KnownOption Options[] = {
    {"help", 'h', Action::Help, false},       {"version", 0, Action::Version, false},
    {"batch", 0, Action::Batch, false},       {"table", 0, Action::Table, true},
    {"comments", 0, Action::Comments, false}, {"points", 0, Action::Points, true},
    {"degree", 0, Action::Degree, true},      {"bounds", 0, Action::Bounds, true, 2},
    {"step", 0, Action::Step, true},          {"max-points", 0, Action::MaxPoints, true},
    {"plot", 0, Action::Plot, true, 2},
};

// The answers' options, in the order of their questions.
constexpr const char* AnswerNames[] = {"points", "degree", "bounds", "step"};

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
    "  --plot FILE   draw the fit in FILE, an SVG picture: the points, the\n"
    "                polynomial through the table's rows, the residuals\n"
    "  --comments    pass over the data file's lines whose first non-blank\n"
    "                character is '#'\n"
    "  --points TEXT, --degree TEXT, --bounds TEXT, --step TEXT\n"
    "                answer the questions: each TEXT is typed ahead with its\n"
    "                Enter, in this order (an answer needs the ones before it)\n"
    "  --max-points N  the arrays hold N points (1 to 10000) and the degree\n"
    "                goes up to N-1 (at most 255), in place of 9 points and\n"
    "                degree 8\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "  --            end of the options\n"
    "\n"
    "Exit status (see EXIT STATUS in man mnk):\n"
    "  0        normal end\n"
    "  1        no terminal, a bad command line, a table or plot file that\n"
    "           cannot be made, or output lost\n"
    "  2-5      the data file (missing, no directory, no free handle, no access)\n"
    "  106      a bad number\n"
    "  150-181  a device error on the data file\n"
    "  200, 205, 207  arithmetic: division by zero, a value too large, an\n"
    "           invalid operation\n"
    "  201      capacity: more than 9 points or a degree above 8 (with\n"
    "           --max-points N: more than N points, a degree above N-1 or 255)\n"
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

// A long option as the user wrote it, for a message: the word up to any "=".
std::string OptionText(std::string_view written) {
  return ShownName(written.substr(0, written.find('=')));
}

// The long option a name gives in full, or else the one it begins; null
// for a name no option has, and for one that begins several.
const KnownOption* FindLong(std::string_view name) {
  for (const KnownOption& known : Options)
    if (name == known.name) return &known;
  const KnownOption* found = nullptr;
  for (const KnownOption& known : Options) {
    if (name.size() < known.shortest || !std::string_view(known.name).starts_with(name)) continue;
    if (found) return nullptr;
    found = &known;
  }
  return found;
}

const KnownOption* FindLetter(char letter) {
  for (const KnownOption& known : Options)
    if (known.letter == letter) return &known;
  return nullptr;
}

// --max-points' N: decimal digits only, 1 to core::MaxPointCapacity.
int MaxPointsArgument(const char* argument) {
  std::string_view text = argument;
  long value = 0;
  bool good = !text.empty() && text.size() <= 5;
  for (char c : text) {
    if (c < '0' || c > '9') good = false;
    value = value * 10 + (c - '0');
  }
  if (!good || value < 1 || value > core::MaxPointCapacity)
    BadCommandLine("option '--max-points' takes a whole number from 1 to " +
                   std::to_string(core::MaxPointCapacity) + ", not '" + ShownName(text) + "'");
  return static_cast<int>(value);
}

void TakeAction(Action action, const char* argument, RunOptions& options) {
  switch (action) {
    case Action::Help: WriteOut(Usage); HostExit(StatusAfterStandardOutput(0));
    case Action::Version:
      WriteOut(std::string(VersionLine()) + "\n");
      HostExit(StatusAfterStandardOutput(0));
    case Action::Batch: options.batch = true; return;
    case Action::Table: options.tableFile = argument; return;
    case Action::Plot: options.plotFile = argument; return;
    case Action::Comments: options.comments = true; return;
    case Action::Points: options.answers[0] = argument; return;
    case Action::Degree: options.answers[1] = argument; return;
    case Action::Bounds: options.answers[2] = argument; return;
    case Action::Step: options.answers[3] = argument; return;
    case Action::MaxPoints: options.maxPoints = MaxPointsArgument(argument); return;
  }
}

// An answer stands in for the typing of its line, so one needs every
// answer before it: typed ahead alone, it would answer the first question.
void CheckAnswerOrder(const RunOptions& options) {
  for (int i = 1; i < 4; i++)
    if (options.answers[i] && !options.answers[i - 1])
      BadCommandLine(std::string("option '--") + AnswerNames[i] + "' needs '--" +
                     AnswerNames[i - 1] + "'");
}

// argv[at] is "--NAME" or "--NAME=ARGUMENT"; an option that takes an
// argument and has no "=" takes the next word, whatever it is. Returns the
// index of the last word taken.
int TakeLongOption(int argc, char** argv, int at, RunOptions& options) {
  std::string_view word = argv[at];
  size_t equals = word.find('=');
  const KnownOption* known = FindLong(word.substr(0, equals).substr(2));
  if (!known) BadCommandLine("unknown option '" + OptionText(word) + "'");
  const char* argument = nullptr;
  if (equals != word.npos) {
    if (!known->takesArgument)
      BadCommandLine("option '" + OptionText(word) + "' takes no argument");
    argument = argv[at] + equals + 1;
  } else if (known->takesArgument) {
    if (at + 1 == argc) BadCommandLine("option '" + OptionText(word) + "' needs an argument");
    argument = argv[++at];
  }
  TakeAction(known->action, argument, options);
  return at;
}

// A word of letters after one "-" ("-hh"), each taken in turn.
void TakeLetters(const char* word, RunOptions& options) {
  for (const char* letter = word + 1; *letter; letter++) {
    const KnownOption* known = FindLetter(*letter);
    if (!known) BadCommandLine("unknown option '-" + ShownName(std::string_view(letter, 1)) + "'");
    TakeAction(known->action, nullptr, options);
  }
}
}  // namespace

const char* VersionLine() { return "mnk " MNK_VERSION; }

// As getopt_long reads it by default: the options are taken in order
// wherever they stand among the operands, up to "--", and only then is a
// second operand a fault; "-" alone is an operand. POSIXLY_CORRECT, which
// would end the options at the first operand, is not looked at: a command
// line means one thing whatever the environment.
RunOptions ParseCommandLine(int argc, char** argv) {
  RunOptions options;
  const char* secondOperand = nullptr;
  bool optionsEnded = false;
  for (int at = 1; at < argc; at++) {
    const char* word = argv[at];
    if (optionsEnded || word[0] != '-' || word[1] == 0) {
      if (!options.dataFile)
        options.dataFile = word;
      else if (!secondOperand)
        secondOperand = word;
    } else if (std::strcmp(word, "--") == 0) {
      optionsEnded = true;
    } else if (word[1] == '-') {
      at = TakeLongOption(argc, argv, at, options);
    } else {
      TakeLetters(word, options);
    }
  }
  if (secondOperand) BadCommandLine("more than one data file: '" + ShownName(secondOperand) + "'");
  CheckAnswerOrder(options);
  return options;
}

bool HasOptions(const RunOptions& options) {
  return options.batch || options.tableFile || options.plotFile || options.dataFile ||
         options.comments || options.answers[0] || options.maxPoints != 0;
}

}  // namespace mnk::dialogue
