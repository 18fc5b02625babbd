#include "dialogue/driver.h"

#include <cstring>
#include <optional>
#include <string>

#include "core/least_squares.h"
#include "core/table_rows.h"
#include "dialogue/data_file.h"
#include "dialogue/message.h"
#include "dialogue/plot_export.h"
#include "dialogue/run_notes.h"
#include "dialogue/screen_format.h"
#include "dialogue/table_export.h"
#include "runtime/error_stop.h"
#include "runtime/terminal/console.h"
#include "runtime/terminal/host.h"
#include "runtime/text/console_output.h"
#include "runtime/text/disk_text.h"
#include "runtime/text/export_file.h"

using namespace mnk::numbers;
using namespace mnk::text;
using namespace mnk::terminal;
using namespace mnk::runtime;
using namespace mnk::core;

namespace mnk::dialogue {

namespace {
// The program's texts, in code page 866.
constexpr std::string_view Title = "\x8C\x8D\x8A";  // МНК
constexpr std::string_view CountQuestion =          // Количество переменных :
    "\x8A\xAE\xAB\xA8\xE7\xA5\xE1\xE2\xA2\xAE \xAF\xA5\xE0\xA5\xAC\xA5\xAD\xAD\xEB\xE5 :";
constexpr std::string_view DegreeQuestion =  // Степень полинома (1<=m<=
    "\x91\xE2\xA5\xAF\xA5\xAD\xEC \xAF\xAE\xAB\xA8\xAD\xAE\xAC\xA0 (1<=m<=";
constexpr std::string_view DegreeQuestionEnd = "):";
constexpr std::string_view CoefficientsTitle =  // Коэффициенты полинома
    "\x8A\xAE\xED\xE4\xE4\xA8\xE6\xA8\xA5\xAD\xE2\xEB \xAF\xAE\xAB\xA8\xAD\xAE\xAC\xA0 ";
constexpr std::string_view CoefficientsTitleEnd = " \xE1\xE2\xA5\xAF\xA5\xAD\xA8:";  // степени:
constexpr std::string_view BoundsQuestion = "\x83\xE0\xA0\xAD\xA8\xE6\xEB \x95:";  // Границы Х:
constexpr std::string_view StepQuestion = "\x98\xA0\xA3 \x95:";                    // Шаг Х:

// The run's state, all zero at start.
int16_t lastIndex, degree, rowCount;
RealVector xs, ys, coeffs;
NormalSystem normalSystem;
NormalSystem builtSystem;  // the table file's: the matrix before the solve took it over
Real48 xLow, xHigh, xStep, xCur;

// Where the run is, and the table's rows written, for the help a run with
// options gives at its end.
FitStage stage = FitStage::Before;
long rowsDone = 0;

// Counts keep the low 16 bits of what was read, as a signed value.
int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

void AskCountAndDegree() {
  PutString(CountQuestion, 0);
  EndWriteStatement();
  CheckIoError();
  SetConsoleQuestion(CountQuestion);
  int16_t count = Low16(ReadInteger(ConsoleInput));
  CheckIoError();
  lastIndex = Low16(count - 1);
  PutString(DegreeQuestion, 0);
  PutInteger(lastIndex, 0);
  PutString(DegreeQuestionEnd, 0);
  EndWriteStatement();
  CheckIoError();
  SetConsoleQuestion(std::string(DegreeQuestion) + std::to_string(lastIndex) +
                     std::string(DegreeQuestionEnd));
  degree = Low16(ReadInteger(ConsoleInput));
  CheckIoError();
}

// The normal matrix as built, for the table file's statistics: its rows
// and columns 0..degree.
void KeepBuiltSystem() {
  if (!ExportFileOpen(TableFile())) return;
  for (int r = 0; r <= degree; r++)
    for (int c = 0; c <= degree; c++) builtSystem.element[r][c] = normalSystem.element[r][c];
}

void WriteCoefficients() {
  PutString(CoefficientsTitle, 0);
  PutInteger(degree, 0);
  PutString(CoefficientsTitleEnd, 0);
  PutLineEnd();
  CheckIoError();
  for (int i = 0; i <= degree; i++) {
    PutReal(coeffs[i], ColumnWidth, ColumnDecimals);
    EndWriteStatement();
    CheckIoError();
  }
  PutLineEnd();
  CheckIoError();
}

void AskTableBounds() {
  PutString(BoundsQuestion, 0);
  PutLineEnd();
  CheckIoError();
  SetConsoleQuestion(BoundsQuestion);
  xLow = ExtendedToReal48(ReadReal(ConsoleInput));
  xHigh = ExtendedToReal48(ReadReal(ConsoleInput));
  CheckIoError();
  PutString(StepQuestion, 0);
  PutLineEnd();
  CheckIoError();
  SetConsoleQuestion(StepQuestion);
  xStep = ExtendedToReal48(ReadReal(ConsoleInput));
  CheckIoError();
}

// The checked path's row, a piece at a time: its x field (with a table
// file its text is kept for the row there), its P(x) field, its end. The
// table file gets the row whole, before the screen's line end, where a
// pending break stops the run.
struct KeptText {
  char text[FormatRealMax];
  size_t length;
};
KeptText keptX;
Real48 plotX;  // the row's x, for the plot file

void PutXField(Real48 x) {
  plotX = x;
  if (!ExportFileOpen(TableFile())) return PutReal(x, ColumnWidth, ColumnDecimals);
  keptX.length = FormatReal48(x, ColumnDecimals, keptX.text);
  PutField(keptX.text, keptX.length, ColumnWidth);
}

void PutPField(Real48 p) {
  if (ExportFileOpen(PlotFile())) PlotRow(plotX, p);
  if (!ExportFileOpen(TableFile())) return PutReal(p, ColumnWidth, ColumnDecimals);
  char text[FormatRealMax];
  size_t length = FormatReal48(p, ColumnDecimals, text);
  PutField(text, length, ColumnWidth);
  ExportRow(keptX.text, keptX.length, text, length);
}

void EndRow() {
  rowsDone++;
  PutLineEnd();
  CheckIoError();
}

// Two columns with the room their stores take, and CR LF.
constexpr size_t LineRoom = 2 * (FormatRealMax + FieldBlanks + FieldText) + 2;
static_assert(Real48FieldRoom <= FormatRealMax + FieldBlanks + FieldText);

// A row's texts and its line side by side, so that a short table touches
// few pages.
struct RowTexts {
  char x[FormatRealMax];
  char p[FormatRealMax];
  char line[LineRoom];
  uint8_t xLength, pLength, lineLength;
};
static_assert(2 * FormatRealMax + 2 <= 255, "a line's length fits its byte");

// One field of a line made ahead, at `out`; with a table file its text is
// kept as well, for the row there.
char* MakeField(Real48 value, bool keepText, char* text, uint8_t& length, char* out) {
  if (!keepText)
    if (size_t n = FormatReal48Field(value, ColumnDecimals, ColumnWidth, out)) return out + n;
  length = uint8_t(FormatReal48(value, ColumnDecimals, text));
  return PlaceField(text, length, ColumnWidth, out);
}

// A block's rows, made ahead as texts and whole lines: independent of each
// other, they are made faster in one loop than one at a time between the
// hand-overs to the screen. Making a text changes nothing else.
void FormatBlock(const TableBlock& block, int count, RowTexts* rows) {
  bool keepTexts = ExportFileOpen(TableFile());
  for (int i = 0; i < count; i++) {
    RowTexts& row = rows[i];
    char* end = MakeField(block.x[i], keepTexts, row.x, row.xLength, row.line);
    end = MakeField(block.p[i], keepTexts, row.p, row.pLength, end);
    std::memcpy(end, "\r\n", 2);
    row.lineLength = uint8_t(end + 2 - row.line);
  }
}

// A block's rows, each a statement, as the checked path writes them; the
// table file gets each row whole before the screen's line end.
void WriteBlock(const TableBlock& block, int count) {
  static RowTexts rows[TableBlockRows];
  FormatBlock(block, count, rows);
  bool exporting = ExportFileOpen(TableFile()), plotting = ExportFileOpen(PlotFile());
  for (int i = 0; i < count; i++) {
    const RowTexts& row = rows[i];
    if (plotting) PlotRow(block.x[i], block.p[i]);
    if (exporting) ExportRow(row.x, row.xLength, row.p, row.pLength);
    PutPlainLine(row.line, row.lineLength);  // digits, signs, points and blanks
    CheckIoError();
    rowsDone++;
  }
}

constexpr TableOutput Screen = {PutXField, PutPField, EndRow, WriteBlock};

// The rows are computed a block ahead and written from it; a block in which
// any operation faults is taken again through the checked path, which
// writes its rows up to the fault and stops there.
void WriteTable() {
  rowCount = Low16(
      RoundToInt32((Real48ToExtended(xHigh) - Real48ToExtended(xLow)) / Real48ToExtended(xStep) +
                   ExtendedFromUint64(1)));
  xCur = xLow;
  stage = FitStage::Table;
  PlotTableStart(rowCount);
  Tabulate(degree, coeffs, xCur, xStep, rowCount, Screen);
}

void WaitForEnter() {
  FlushExportFileBeforeWait(TableFile());  // the whole table is in its file while the run waits
  SetConsoleQuestion({});
  DiscardPendingInput(ConsoleInput);
  SkipToLineEnd(ConsoleInput);
  CheckIoError();
}

const char* tablePath = nullptr;
const char* plotPath = nullptr;

// "cannot write the table file 'FILE'", or the plot file's.
std::string FileNote(const char* what, const char* kind, const char* path) {
  return std::string("cannot ") + what + " the " + kind + " file '" + ShownName(path) + "'";
}

std::string TableFileNote(const char* what) { return FileNote(what, "table", tablePath); }

void TableFileFailed(const char* what, int error) {
  WriteMessage(TableFileNote(what) + ": " + std::strerror(error));
}

void PlotFileFailed(const char* what, int error) {
  WriteMessage(FileNote(what, "plot", plotPath) + ": " + std::strerror(error));
}

// A data file that held fewer points than were read is told last, after
// the terminal is back; the screen and the status stay the run's.
void TellShortDataFile() {
  if (std::optional<std::string> note = ShortDataFileNote()) WriteMessage(*note);
}

// The run's last step with options: the table file completed and in its
// place, a batch run's last rows, then the process ends. A table file that
// refused its rows (a full disk, the file-size limit) or could not take
// FILE's name (the table kept beside it) is named on standard error, and a
// run that would have ended with 0 ends with 1.
// An end with a status of its own and no cause (the input ended at a
// question) leaves the table to the host's exit, which names the status.
FitFacts Facts() {
  return {lastIndex,       degree,           xs,       ys,
          PointCapacity(), DegreeCapacity(), rowsDone, Real48ToDouble(xStep)};
}

void WriteWarning(const std::string& text) { WriteMessage("warning: " + text); }

// The warnings on what the run did, then an error stop in words: the data
// file's, a question's answer, the fit's.
void TellHelp(int status) {
  if (stage >= FitStage::Fitted)
    for (const std::string& warning : FitWarnings(Facts())) WriteWarning(warning);
  if (stage >= FitStage::Building)
    if (std::optional<std::string> note = UnreadPointsNote()) WriteMessage(*note);
  if (stage >= FitStage::Table)
    if (std::optional<std::string> note = RowCountWarning(xLow, xHigh, xStep, rowCount))
      WriteWarning(*note);
  const char* cause = EndCause();
  if (!cause || std::strncmp(cause, "Runtime error", 13) != 0) return;
  if (std::optional<std::string> note = DataFileErrorNote(status)) return WriteMessage(*note);
  if (status == 106 && stage != FitStage::Reading)
    return WriteMessage("the answer '" + ShownName(ConsoleTextShown(BadToken())) +
                        "' to the question \"" + ConsoleQuestionShown() + "\" is not a number");
  if (std::optional<std::string> note = FitStopNote(status, stage, Facts())) WriteMessage(*note);
}

[[noreturn]] void EndWithOptions(int status) {
  if (status == 0 || EndCause()) {
    FinishExportFile(TableFile(), EndCause());
    FinishExportFile(PlotFile(), EndCause());
  }
  FinishConsole();
  if (ExportFileError(TableFile()) != 0) {
    TableFileFailed("write", ExportFileError(TableFile()));
    if (status == 0) status = 1;
  }
  if (TellExportRenameFailure(TableFile()) && status == 0) status = 1;
  if (ExportFileError(PlotFile()) != 0) {
    PlotFileFailed("write", ExportFileError(PlotFile()));
    if (status == 0) status = 1;
  }
  if (TellExportRenameFailure(PlotFile()) && status == 0) status = 1;
  TellShortDataFile();
  TellHelp(status);
  HostExit(StatusAfterStandardOutput(status));
}

// The table file is made before anything else: the data file itself, or
// a path that cannot be written, ends the run at once, nothing touched.
void OpenTableFile(const char* path) {
  tablePath = path;
  if (SameFile(path, DataFileHostPath().c_str())) {
    WriteMessage("the table file '" + ShownName(path) + "' is the data file");
    HostExit(1);
  }
  int error = OpenTableExport(path);
  if (error == 0) {
    SetExportRenameNote(TableFile(), "mnk: " + TableFileNote("replace") + " (the table is in '" +
                                         ShownName(ExportFileKeptPath(TableFile())) + "'): ");
    return;
  }
  TableFileFailed("create", error);
  HostExit(1);
}

// The data file's name for the plot's title when none is given, in UTF-8.
constexpr char DefaultDataFileName[] = "C:\\\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt";

// The plot file likewise, nor may it be the table file.
void OpenPlotFile(const char* path, const char* dataFile) {
  plotPath = path;
  if (SameFile(path, DataFileHostPath().c_str())) {
    WriteMessage("the plot file '" + ShownName(path) + "' is the data file");
    HostExit(1);
  }
  if (tablePath && (std::strcmp(path, tablePath) == 0 || SameFile(path, tablePath))) {
    WriteMessage("the plot file '" + ShownName(path) + "' is the table file");
    HostExit(1);
  }
  int error = OpenPlotExport(path, dataFile ? dataFile : DefaultDataFileName);
  if (error == 0) {
    SetExportRenameNote(PlotFile(), "mnk: " + FileNote("replace", "plot", path) +
                                        " (the picture is in '" +
                                        ShownName(ExportFileKeptPath(PlotFile())) + "'): ");
    return;
  }
  PlotFileFailed("create", error);
  HostExit(1);
}

// The error line goes to standard output after the table's rows: the
// table file may be standard output itself (/dev/stdout), and the line
// lands after them, just before the end line.
void WriteAfterTableRows(const char* bytes, size_t count) {
  FlushExportFileAtEnd(TableFile());
  DefaultEndHooks().writeStandardOutput(bytes, count);
}

// The answers given as options, each with its Enter, typed ahead in the
// order of their questions.
void TypeAheadAnswers(const RunOptions& options) {
  std::string keys;
  for (const char* answer : options.answers)
    if (answer) keys += std::string(answer) + "\r";
  TypeAhead(keys);
}

void StartWithOptions(const RunOptions& options) {
  SetDataFilePath(options.dataFile);  // null: drive C:
  if (options.tableFile) OpenTableFile(options.tableFile);
  if (options.plotFile) OpenPlotFile(options.plotFile, options.dataFile);
  SetCommentLines(options.comments);
  SetPointCapacity(options.maxPoints ? options.maxPoints : UsualPointCapacity);
  if (!HasOptions(options)) return;
  EndHooks hooks = DefaultEndHooks();
  // A batch run's error line lands on its screen, at the cursor.
  if (options.batch)
    hooks.writeStandardOutput = WriteAtCursor;
  else if (options.tableFile)
    hooks.writeStandardOutput = WriteAfterTableRows;
  hooks.exitProcess = EndWithOptions;
  SetEndHooks(hooks);
}
}  // namespace

void RunProgram(const RunOptions& options) {
  CurrentHost().start();
  InstallErrorStop();
  InitArithmetic();
  stage = FitStage::Before;
  rowsDone = 0;
  StartWithOptions(options);
  StartConsole();
  TypeAheadAnswers(options);
  ClearScreen();
  PutString(Title, 0);
  PutLineEnd();
  CheckIoError();
  AskCountAndDegree();
  stage = FitStage::Reading;
  ReadPoints(lastIndex, xs, ys);
  stage = FitStage::Building;
  BuildNormalSystem(lastIndex, degree, xs, ys, normalSystem);
  KeepBuiltSystem();
  stage = FitStage::Solving;
  SolveSystem(degree, normalSystem, coeffs);
  stage = FitStage::Fitted;
  WriteCoefficients();
  ExportCoefficients(degree, coeffs, lastIndex, xs, ys, builtSystem);
  PlotCoefficients(degree, coeffs, lastIndex, xs, ys);
  AskTableBounds();
  WriteTable();
  stage = FitStage::After;
  WaitForEnter();
  EndProgram(0);
}

}  // namespace mnk::dialogue
