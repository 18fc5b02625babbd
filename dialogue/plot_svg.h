// The picture of a fit as an SVG 1.1 document: the points as read, the
// fitted polynomial through the table's rows, axes with ticks a person
// would choose (1, 2 or 5 times a power of ten), a title with the degree
// and the coefficients, and a smaller panel of the residuals against x.
//
// The same bytes on every build: the coordinates are worked out in double
// by the basic operations alone (correctly rounded everywhere, contraction
// off), rounded to hundredths of a unit and written by integer code; the
// ticks' texts are made from their integer multiples of the step. Nothing
// here allocates or calls the system, so a signal's end may write it.
#pragma once
#include <cstddef>

namespace mnk::dialogue {

struct PlotPoint {
  double x, y;          // as stored
  bool hasResidual;     // false: R was beyond the stored range
  double residual;      // R = p(x) - y, as the table file writes it
  const char* tooltip;  // "point 1: x = 0, y = 1.1, R = ...", UTF-8
};

struct PlotPicture {
  const char* source;  // the data file's name as given, any bytes
  int degree;
  const char* const* coefficients;  // as the screen shows them, constant term first
  int coefficientCount;
  const PlotPoint* points;
  long pointCount;
  const double* fit;  // x, p(x) pairs: the table's rows and the samples between them
  long fitCount;
  long rows;          // the table's rows among them
  bool tableAsked;    // the table's bounds and step were taken
  const char* cause;  // null for a normal end, or what stopped the run
};

// Where the document's lines go: bytes of the line being made, then its
// end. A line is at most PlotLineMax bytes.
struct PlotSink {
  void (*append)(const char* bytes, size_t count);
  void (*endLine)();
};
constexpr size_t PlotLineMax = 1000;

// The document but its last line, PlotSvgEnd: every line but those of the
// fit's vertices is one whole element, so a file cut back to its whole
// lines and ended with PlotSvgEnd is still a document.
void WritePlotSvg(const PlotPicture& picture, const PlotSink& sink);
constexpr char PlotSvgEnd[] = "</svg>\n";

}  // namespace mnk::dialogue
