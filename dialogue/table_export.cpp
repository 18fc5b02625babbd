/*
 * Writes the table file's text: a header of "#" lines with the fit and its statistics, then the
 * rows, then an end line. Pieces are appended to the current line of one shared export file, and a
 * commit ends that line, so each function must finish its line before another starts.
 * OpenTableExport comes first, then ExportCoefficients once the fit is done, then ExportRow for
 * each table row. The end line is made by a callback handed over at the open.
 */
#include "dialogue/table_export.h"

#include <string>

#include "core/fit_statistics.h"
#include "core/residuals.h"
#include "dialogue/screen_format.h"
#include "runtime/numbers/format_number.h"
#include "runtime/numbers/shortest_decimal.h"
#include "runtime/terminal/host.h"
#include "runtime/text/export_file.h"

using namespace mnk::numbers;
using namespace mnk::text;
using namespace mnk::terminal;
using namespace mnk::core;

namespace mnk::dialogue {

// The export file is made at the first call, and every later call returns the same one.
ExportFile& TableFile() {
  static ExportFile& file = MakeExportFile();
  return file;
}

namespace {
void Append(const char* text, size_t length) { AppendToExportLine(TableFile(), text, length); }

void AppendText(const std::string& text) { Append(text.data(), text.size()); }

// Only leading blanks go; a text of nothing but blanks becomes empty.
void AppendTrimmed(const char* text, size_t length) {
  while (length > 0 && *text == ' ') {  // right-aligned on the screen only
    text++;
    length--;
  }
  Append(text, length);
}

void AppendReal48(Real48 value) {
  char text[FormatRealMax];
  AppendTrimmed(text, FormatReal48(value, ColumnDecimals, text));
}

// A blank, then the shortest decimal that reads back to the value, or
// "overflow" for a figure beyond the stored range.
void AppendShortest(const MaskedReal48& value) {
  // The separating blank belongs to the figure, so the labels before it end without one.
  Append(" ", 1);
  if (!value) return AppendText("overflow");
  char text[ShortestRealMax];
  Append(text, FormatShortestReal48(*value, text));
}

// Overflow is passed on as an empty value, so its wording is made in one place; the undetermined
// text brings its own leading blank.
void AppendFigure(const Figure& figure) {
  switch (figure.kind) {
    case FigureKind::Value: return AppendShortest(figure.value);
    case FigureKind::Overflow: return AppendShortest(std::nullopt);
    case FigureKind::Undetermined: return AppendText(" undetermined");
  }
}

void AppendStatistics(const FitStatistics& statistics) {
  AppendText("# standard errors:");
  for (const Figure& figure : statistics.standardErrors) AppendFigure(figure);
  CommitExportLine(TableFile());
  AppendText("# residual standard deviation:");
  AppendFigure(statistics.deviation);
  int freedom = statistics.degreesOfFreedom;
  AppendText(" (" + std::to_string(freedom) +
             (freedom == 1 ? " degree of freedom)" : " degrees of freedom)"));
  CommitExportLine(TableFile());
  AppendText("# R^2:");
  AppendFigure(statistics.rSquared);
  CommitExportLine(TableFile());
}

// Returns the position after the last byte copied and writes no terminating zero, so calls can be
// chained.
char* Copy(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

// "# end: N rows", or "# stopped after N rows: CAUSE" (cut to the line's
// room). Async-signal-safe: an end by a signal writes it from the handler.
size_t EndLine(char* line, long rows, const char* cause) {
  // A null cause means a normal end: 12 rows give "# end: 12 rows".
  char* out = Copy(line, cause ? "# stopped after " : "# end: ");
  out += FormatInteger(int32_t(rows), out);
  out = Copy(out, " rows");
  if (cause) {
    out = Copy(out, ": ");
    // Stops one byte short of ExportLineMax, so the newline still fits after a cause that had to
    // be cut.
    for (; *cause && out < line + ExportLineMax - 1; cause++) *out++ = *cause;
  }
  *out++ = '\n';
  return size_t(out - line);
}
}  // namespace

// The block is handed to the host only after the open succeeded; on failure nothing is registered
// and the error goes back to the caller.
int OpenTableExport(const char* path) {
  int error = OpenExportFile(TableFile(), path, EndLine);
  if (error != 0) return error;
  CurrentHost().writeAtEnd(ExportFileBlock(TableFile()));
  return 0;
}

void ExportCoefficients(int16_t degree, const RealVector& coeffs, int16_t lastIndex,
                        const RealVector& xs, const RealVector& ys, const NormalSystem& normal) {
  // Without an open table file the residuals and statistics are not even computed.
  if (!ExportFileOpen(TableFile())) return;
  AppendText("# mnk: least-squares polynomial of degree " + std::to_string(degree));
  CommitExportLine(TableFile());
  AppendText("# coefficients, constant term first:");
  for (int i = 0; i <= degree; i++) {
    Append(" ", 1);
    AppendReal48(coeffs[i]);
  }
  CommitExportLine(TableFile());
  // The line above has four decimals, where a coefficient of 0.00001234 shows as 0.0000; this one
  // keeps its digits.
  AppendText("# coefficients in full:");
  for (int i = 0; i <= degree; i++) AppendShortest(coeffs[i]);
  CommitExportLine(TableFile());
  // The points as stored, numbered from 1, each with its residual.
  Residuals residuals = ComputeResiduals(lastIndex, degree, coeffs, xs, ys);
  // The index is shared by xs, ys and the residuals, and the printed number is one higher.
  for (int i = 0; i < int(residuals.point.size()); i++) {
    AppendText("# point " + std::to_string(i + 1) + ":");
    AppendShortest(xs[i]);
    AppendShortest(ys[i]);
    AppendShortest(residuals.point[i]);
    CommitExportLine(TableFile());
  }
  AppendText("# sum of squared residuals:");
  AppendShortest(residuals.sumOfSquares);
  CommitExportLine(TableFile());
  // Reuses the sum of squares just written, which may itself be an overflow, so the statistics
  // rest on the same figure the reader sees.
  AppendStatistics(ComputeFitStatistics(lastIndex, degree, normal, ys, residuals.sumOfSquares));
  AppendText("# x\tp(x)");
  CommitExportLine(TableFile());
}

// Both texts are trimmed, so the tab alone separates the columns. Rows end with CommitExportRow,
// the header's lines with CommitExportLine.
void ExportRow(const char* x, size_t xLength, const char* p, size_t pLength) {
  AppendTrimmed(x, xLength);
  Append("\t", 1);
  AppendTrimmed(p, pLength);
  CommitExportRow(TableFile());
}

}  // namespace mnk::dialogue
