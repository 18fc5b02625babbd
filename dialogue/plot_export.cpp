#include "dialogue/plot_export.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/residuals.h"
#include "dialogue/plot_svg.h"
#include "dialogue/run_notes.h"
#include "dialogue/screen_format.h"
#include "runtime/numbers/format_number.h"
#include "runtime/numbers/shortest_decimal.h"
#include "runtime/terminal/host.h"

using namespace mnk::numbers;
using namespace mnk::text;
using namespace mnk::terminal;
using namespace mnk::core;

namespace mnk::dialogue {

ExportFile& PlotFile() {
  static ExportFile& file = MakeExportFile();
  return file;
}

namespace {
// The picture's parts, made by the main flow. A signal's end may draw it
// at any moment (on Windows from another thread while the run goes on):
// each part is whole before the flag or count that shows it is set, and
// the fit's storage is made once, before its first vertex.
std::string source;
int degree = 0;
const RealVector* coefficients = nullptr;
std::vector<std::string> coefficientTexts;
std::vector<const char*> coefficientShown;
std::vector<std::string> tooltips;
std::vector<PlotPoint> points;
std::atomic<bool> fitted{false}, tableAsked{false};

// The fit's vertices, x and p(x) pairs: each row, and between two rows of
// a coarse table samples enough for a smooth curve.
constexpr long SmoothSegments = 240;
std::unique_ptr<double[]> fit;
long fitRoom = 0;
std::atomic<long> fitCount{0}, rows{0};
long samplesPerRow = 1;  // the steps between two rows
Real48 previousX;

void AddVertex(Real48 x, Real48 p) {
  long at = fitCount.load(std::memory_order_relaxed);
  if (at >= fitRoom) return;
  fit[2 * at] = Real48ToDouble(x);
  fit[2 * at + 1] = Real48ToDouble(p);
  fitCount.store(at + 1, std::memory_order_release);
}

// The samples between the row at `from` and the next at `to`: x as a row's
// x is stored, from + (to - from) * j / n, and p(x) as the table has it;
// one beyond the stored range is left out.
void AddSamples(Real48 from, Real48 to) {
  MaskedArithmetic masked;
  Ext start = Real48ToExtended(from);
  Ext span = MaskedAdd(Real48ToExtended(to), Negated(start));
  for (long j = 1; j < samplesPerRow; j++) {
    Ext offset = MaskedDivide(MaskedMultiply(span, ExtendedFromUint64(uint64_t(j))),
                              ExtendedFromUint64(uint64_t(samplesPerRow)));
    MaskedReal48 x = MaskedExtendedToReal48(MaskedAdd(start, offset));
    if (!x) continue;
    if (MaskedReal48 p = MaskedEvalPolynomial(int16_t(degree), *coefficients, *x))
      AddVertex(*x, *p);
  }
}

std::string Shortest(const MaskedReal48& value) {
  if (!value) return "overflow";
  char text[ShortestRealMax];
  return std::string(text, FormatShortestReal48(*value, text));
}

std::string ScreenText(Real48 value) {
  char text[FormatRealMax];
  std::string shown(text, FormatReal48(value, ColumnDecimals, text));
  return shown.substr(shown.find_first_not_of(' '));  // right-aligned on the screen only
}

void AppendToPlot(const char* bytes, size_t count) { AppendToExportLine(PlotFile(), bytes, count); }
void CommitPlotLine() { CommitExportLine(PlotFile()); }

// Drawn at the end, whatever the end: nothing before the coefficients,
// so an old FILE stays.
void DrawAtEnd(const char* cause) {
  if (!fitted.load(std::memory_order_acquire)) return;
  PlotPicture picture;
  picture.source = source.c_str();
  picture.degree = degree;
  picture.coefficients = coefficientShown.data();
  picture.coefficientCount = int(coefficientShown.size());
  picture.points = points.data();
  picture.pointCount = long(points.size());
  picture.fitCount = fitCount.load(std::memory_order_acquire);
  picture.fit = fit.get();
  picture.rows = rows.load(std::memory_order_acquire);
  picture.tableAsked = tableAsked.load(std::memory_order_acquire);
  picture.cause = cause;
  WritePlotSvg(picture, {AppendToPlot, CommitPlotLine});
}

size_t EndLine(char* line, long, const char*) {
  size_t length = sizeof PlotSvgEnd - 1;
  for (size_t i = 0; i < length; i++) line[i] = PlotSvgEnd[i];
  return length;
}
}  // namespace

int OpenPlotExport(const char* path, const char* shownSource) {
  source = shownSource;
  int error = OpenExportFile(PlotFile(), path, EndLine, DrawAtEnd);
  if (error != 0) return error;
  CurrentHost().writeAtEnd(ExportFileBlock(PlotFile()));
  return 0;
}

void PlotCoefficients(int16_t fitDegree, const RealVector& coeffs, int16_t lastIndex,
                      const RealVector& xs, const RealVector& ys) {
  if (!ExportFileOpen(PlotFile())) return;
  degree = fitDegree;
  coefficients = &coeffs;
  for (int i = 0; i <= fitDegree; i++) coefficientTexts.push_back(ScreenText(coeffs[i]));
  for (const std::string& text : coefficientTexts) coefficientShown.push_back(text.c_str());
  Residuals residuals = ComputeResiduals(lastIndex, fitDegree, coeffs, xs, ys);
  size_t count = residuals.point.size();
  for (size_t i = 0; i < count; i++)
    tooltips.push_back("point " + std::to_string(i + 1) + ": x = " + Shortest(xs[i]) +
                       ", y = " + Shortest(ys[i]) + ", R = " + Shortest(residuals.point[i]));
  for (size_t i = 0; i < count; i++) {
    const MaskedReal48& r = residuals.point[i];
    points.push_back({Real48ToDouble(xs[i]), Real48ToDouble(ys[i]), r.has_value(),
                      r ? Real48ToDouble(*r) : 0, tooltips[i].c_str()});
  }
  fitted.store(true, std::memory_order_release);
}

void PlotTableStart(int16_t rowCount) {
  if (!ExportFileOpen(PlotFile())) return;
  long count = rowCount < 1 ? 0 : rowCount;
  samplesPerRow = count < 2 ? 1 : std::max(1L, (SmoothSegments + count - 2) / (count - 1));
  fitRoom = count == 0 ? 0 : count + (count - 1) * (samplesPerRow - 1);
  fit.reset(new double[size_t(2 * fitRoom + 2)]);
  tableAsked.store(true, std::memory_order_release);
}

void PlotRow(Real48 x, Real48 p) {
  long done = rows.load(std::memory_order_relaxed);
  if (done > 0 && samplesPerRow > 1) AddSamples(previousX, x);
  AddVertex(x, p);
  previousX = x;
  rows.store(done + 1, std::memory_order_release);
}

}  // namespace mnk::dialogue
