#include "dialogue/plot_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/numbers/format_number.h"

namespace mnk::dialogue {

namespace {
// The document's lines, as the writer makes them (one document at a time).
const PlotSink* sink = nullptr;
size_t lineUsed = 0;

void Put(const char* bytes, size_t count) {
  sink->append(bytes, count);
  lineUsed += count;
}
void Put(const char* text) { Put(text, std::strlen(text)); }
void EndLine() {
  sink->endLine();
  lineUsed = 0;
}

void PutInteger(long long value) {
  char text[numbers::FormatIntegerMax];
  Put(text, numbers::FormatInteger(value, text));
}

// A coordinate to hundredths of a unit, without trailing zeros: "60",
// "60.5", "-3.25". Rounded by integer code, half away from zero.
void PutCoordinate(double value) {
  if (!(value > -1e7)) value = -1e7;  // nothing drawn lies so far out; keeps it an integer
  if (value > 1e7) value = 1e7;
  double scaled = value * 100;
  long long h = (long long)(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  bool negative = h < 0;
  if (negative) h = -h;
  if (negative && h != 0) Put("-", 1);
  PutInteger(h / 100);
  int cents = int(h % 100);
  if (cents == 0) return;
  char fraction[3] = {'.', char('0' + cents / 10), char('0' + cents % 10)};
  Put(fraction, cents % 10 == 0 ? 2 : 3);
}

// The length of the UTF-8 sequence at text (at most left bytes) that XML
// takes as a character, or 0 for one it does not (a control character,
// a broken or overlong sequence, a surrogate, U+FFFE and U+FFFF).
size_t CharacterLength(const unsigned char* text, size_t left) {
  unsigned char lead = text[0];
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' ? 1 : 0;
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || length > left) return 0;
  for (size_t i = 1; i < length; i++)
    if ((text[i] & 0xC0) != 0x80) return 0;
  unsigned char second = text[1];
  if (lead == 0xE0 && second < 0xA0) return 0;
  if (lead == 0xED && second > 0x9F) return 0;
  if (lead == 0xF0 && second < 0x90) return 0;
  if (lead == 0xF4 && second > 0x8F) return 0;
  if (lead == 0xEF && second == 0xBF && text[2] >= 0xBE) return 0;
  return length;
}

// Text as XML character data: &, < and > escaped, what is no character
// of XML shown as U+FFFD; cut with "…" past room bytes of the line.
void PutText(const char* text, size_t room) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  size_t left = std::strlen(text), used = 0;
  while (left > 0) {
    if (used >= room) return Put("\xE2\x80\xA6");
    size_t length = CharacterLength(at, left);
    const char* shown = reinterpret_cast<const char*>(at);
    size_t shownLength = length;
    if (length == 0) {
      shown = "\xEF\xBF\xBD";
      shownLength = 3;
      length = 1;
    } else if (*at == '&') {
      shown = "&amp;";
      shownLength = 5;
    } else if (*at == '<') {
      shown = "&lt;";
      shownLength = 4;
    } else if (*at == '>') {
      shown = "&gt;";
      shownLength = 4;
    }
    Put(shown, shownLength);
    used += shownLength;
    at += length;
    left -= length;
  }
}

// 10^k, k >= 0, by exact steps as far as they are exact.
double PowerOfTen(int k) {
  double p = 1;
  for (int i = 0; i < k; i++) p *= 10;
  return p;
}

// An axis: the ticks first..last times step, step = s * 10^k.
struct Axis {
  int s, k;
  long long first, last;
  double low, high;  // the ends: the first tick and the last
  bool scientific;   // the ticks' texts with an exponent
};

double TickValue(const Axis& axis, long long n) {
  double multiple = double(n * axis.s);
  return axis.k >= 0 ? multiple * PowerOfTen(axis.k) : multiple / PowerOfTen(-axis.k);
}

int DigitCount(long long magnitude) {
  int digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    digits++;
  }
  return digits;
}

// The ticks for values from min to max, about `target` steps of 1, 2 or 5
// times a power of ten, the ends on ticks. No range (no values) is 0 to
// 1; a range of zero width gets a tenth of its value on either side (1 at
// 0), as two distinct stored values never lie so close.
Axis NiceAxis(double min, double max, int target) {
  if (min > max) {
    min = 0;
    max = 1;
  }
  double magnitude = std::fmax(std::fabs(min), std::fabs(max));
  if (max - min <= magnitude * 1e-13) {
    double half = magnitude == 0 ? 1 : magnitude / 10;
    min -= half;
    max += half;
  }
  double raw = (max - min) / target;
  int k = 0;
  while (k < 330 && PowerOfTen(k + 1) <= raw) k++;
  while (k > -330 && (k >= 0 ? PowerOfTen(k) : 1 / PowerOfTen(-k)) > raw) k--;
  double unit = k >= 0 ? PowerOfTen(k) : 1 / PowerOfTen(-k);
  Axis axis{1, k, 0, 0, 0, 0, false};
  if (unit * 5 < raw)
    axis = {1, k + 1, 0, 0, 0, 0, false};
  else if (unit * 2 < raw)
    axis.s = 5;
  else if (unit < raw)
    axis.s = 2;
  double step = TickValue(axis, 1);
  axis.first = (long long)std::floor(min / step);
  axis.last = (long long)std::ceil(max / step);
  while (TickValue(axis, axis.first) > min) axis.first--;
  while (TickValue(axis, axis.first + 1) <= min) axis.first++;
  while (TickValue(axis, axis.last) < max) axis.last++;
  while (TickValue(axis, axis.last - 1) >= max) axis.last--;
  axis.low = TickValue(axis, axis.first);
  axis.high = TickValue(axis, axis.last);
  long long widest = std::max(std::llabs(axis.first), std::llabs(axis.last)) * axis.s;
  axis.scientific = axis.k < -5 || axis.k + DigitCount(widest) - 1 >= 15;
  return axis;
}

// A tick's text: n * s * 10^k written exactly from its integer multiple,
// plain ("0", "-2.5", "1500") or with an exponent ("5e+20", "1.5e-30").
size_t TickText(const Axis& axis, long long n, char* out) {
  long long q = n * axis.s;
  int k = axis.k;
  if (q == 0) return out[0] = '0', 1;
  size_t length = 0;
  if (q < 0) out[length++] = '-';
  unsigned long long magnitude = q < 0 ? 0ULL - (unsigned long long)q : q;
  char digits[24];
  size_t count = numbers::FormatInteger((long long)magnitude, digits);
  if (axis.scientific) {
    while (count > 1 && digits[count - 1] == '0') {
      count--;
      k++;
    }
    int exponent = k + int(count) - 1;
    out[length++] = digits[0];
    if (count > 1) {
      out[length++] = '.';
      for (size_t i = 1; i < count; i++) out[length++] = digits[i];
    }
    out[length++] = 'e';
    out[length++] = exponent < 0 ? '-' : '+';
    if (exponent < 0) exponent = -exponent;
    if (exponent < 10) out[length++] = '0';
    return length + numbers::FormatInteger(exponent, out + length);
  }
  if (k >= 0) {
    for (size_t i = 0; i < count; i++) out[length++] = digits[i];
    for (int i = 0; i < k; i++) out[length++] = '0';
    return length;
  }
  size_t decimals = size_t(-k);
  char padded[48];
  size_t total = 0;
  for (size_t i = count; i < decimals + 1; i++) padded[total++] = '0';
  for (size_t i = 0; i < count; i++) padded[total++] = digits[i];
  size_t point = total - decimals;
  while (total > point && padded[total - 1] == '0') total--;
  for (size_t i = 0; i < total; i++) {
    if (i == point) out[length++] = '.';
    out[length++] = padded[i];
  }
  return length;
}

// The page: the panels' places, worked out from the title's lines and the
// ticks' texts.
struct Layout {
  double left, width;  // both panels
  double mainTop, mainHeight;
  double residualTop, residualHeight;
  double totalWidth, totalHeight;
};
constexpr double LineHeight = 18;
constexpr double CharacterWidth = 6.5;  // of an 11-unit sans-serif digit, about

double MapX(const Axis& axis, const Layout& page, double x) {
  return page.left + (x - axis.low) / (axis.high - axis.low) * page.width;
}
double MapY(const Axis& axis, double top, double height, double y) {
  return top + height - (y - axis.low) / (axis.high - axis.low) * height;
}

// The look of each kind of element, as presentation attributes rather
// than a style sheet: a page that forbids inline styles shows them too.
struct Look {
  const char* kind;
  const char* attributes;
};
constexpr Look Looks[] = {
    {"page", " fill=\"#fff\""},
    {"frame", " fill=\"none\" stroke=\"#444\""},
    {"grid", " stroke=\"#e4e4e4\""},
    {"zero", " stroke=\"#888\" stroke-dasharray=\"4 3\""},
    {"fit", " fill=\"none\" stroke=\"#c8372d\" stroke-width=\"1.6\""},
    {"point", " fill=\"#1f5fa8\""},
    {"residual", " fill=\"#1f5fa8\""},
    {"title", " font-size=\"13\" font-weight=\"bold\""},
    {"coefficients", " font-family=\"monospace\" font-size=\"11\""},
    {"stop", " fill=\"#b00000\" font-size=\"12\""},
    {"axis-name", " font-size=\"12\" font-style=\"italic\""},
    {"note", " fill=\"#666\""},
};

// "<element class="kind"" and the kind's look.
void PutStart(const char* element, const char* kind) {
  Put("<");
  Put(element);
  Put(" class=\"");
  Put(kind);
  Put("\"");
  for (const Look& look : Looks)
    if (std::strcmp(look.kind, kind) == 0) Put(look.attributes);
}

void PutAttribute(const char* name, double value) {
  Put(" ");
  Put(name);
  Put("=\"");
  PutCoordinate(value);
  Put("\"");
}

void PutLine(const char* kind, double x1, double y1, double x2, double y2) {
  PutStart("line", kind);
  PutAttribute("x1", x1);
  PutAttribute("y1", y1);
  PutAttribute("x2", x2);
  PutAttribute("y2", y2);
  Put("/>");
  EndLine();
}

// A text element; anchor "start", "middle" or "end"; its baseline shifted
// by dy from y (a tick's text is at its tick's y, centred on it); rotated
// a quarter turn counter-clockwise for a vertical axis's name.
void PutLabel(const char* kind, double x, double y, const char* anchor, const char* text,
              bool upright = true, double dy = 0) {
  PutStart("text", kind);
  PutAttribute("x", x);
  PutAttribute("y", y);
  if (dy != 0) PutAttribute("dy", dy);
  Put(" text-anchor=\"");
  Put(anchor);
  Put("\"");
  if (!upright) {
    Put(" transform=\"rotate(-90 ");
    PutCoordinate(x);
    Put(" ");
    PutCoordinate(y);
    Put(")\"");
  }
  Put(">");
  PutText(text, PlotLineMax - 200);
  Put("</text>");
  EndLine();
}

void PutFrame(const Layout& page, double top, double height) {
  PutStart("rect", "frame");
  PutAttribute("x", page.left);
  PutAttribute("y", top);
  PutAttribute("width", page.width);
  PutAttribute("height", height);
  Put("/>");
  EndLine();
}

// The x axis's ticks: grid lines through both panels, texts under the
// lower one.
void PutXTicks(const Axis& axis, const Layout& page) {
  for (long long n = axis.first; n <= axis.last; n++) {
    double x = MapX(axis, page, TickValue(axis, n));
    PutLine("grid", x, page.mainTop, x, page.mainTop + page.mainHeight);
    PutLine("grid", x, page.residualTop, x, page.residualTop + page.residualHeight);
    char text[64];
    text[TickText(axis, n, text)] = '\0';
    PutLabel("x-tick", x, page.residualTop + page.residualHeight + 14, "middle", text);
  }
}

void PutYTicks(const Axis& axis, const Layout& page, double top, double height, const char* kind) {
  for (long long n = axis.first; n <= axis.last; n++) {
    double y = MapY(axis, top, height, TickValue(axis, n));
    PutLine("grid", page.left, y, page.left + page.width, y);
    char text[64];
    text[TickText(axis, n, text)] = '\0';
    PutLabel(kind, page.left - 5, y, "end", text, true, 4);
  }
}

size_t WidestTick(const Axis& axis) {
  size_t widest = 0;
  char text[64];
  for (long long n = axis.first; n <= axis.last; n++) {
    size_t length = TickText(axis, n, text);
    if (length > widest) widest = length;
  }
  return widest;
}

// The title's lines: what was fitted, the coefficients (wrapped, at most
// three lines), the stop.
constexpr size_t CoefficientLineChars = 88;  // of 11-unit monospace within the page
constexpr int CoefficientLinesMax = 3;

int CoefficientLineCount(const PlotPicture& picture) {
  size_t used = std::strlen("coefficients, constant term first:");
  int lines = 1;
  for (int i = 0; i < picture.coefficientCount; i++) {
    size_t length = 1 + std::strlen(picture.coefficients[i]);
    if (used + length > CoefficientLineChars) {
      if (lines == CoefficientLinesMax) break;
      lines++;
      used = 0;
    }
    used += length;
  }
  return lines;
}

void PutCoefficientLines(const PlotPicture& picture, double y) {
  PutStart("text", "coefficients");
  Put(" x=\"10\" y=\"");
  PutCoordinate(y);
  Put("\">coefficients, constant term first:");
  size_t used = std::strlen("coefficients, constant term first:");
  int lines = 1;
  if (picture.coefficientCount == 0) Put(" none");
  for (int i = 0; i < picture.coefficientCount; i++) {
    size_t length = 1 + std::strlen(picture.coefficients[i]);
    if (used + length > CoefficientLineChars) {
      if (lines == CoefficientLinesMax) {
        Put(" \xE2\x80\xA6");
        break;
      }
      Put("</text>");
      EndLine();
      y += LineHeight;
      lines++;
      used = 0;
      PutStart("text", "coefficients");
      Put(" x=\"10\" y=\"");
      PutCoordinate(y);
      Put("\">");
    }
    Put(" ");
    PutText(picture.coefficients[i], 64);
    used += length;
  }
  Put("</text>");
  EndLine();
}

void PutTitle(const PlotPicture& picture) {
  PutStart("text", "title");
  Put(" x=\"10\" y=\"20\">mnk: least-squares polynomial of degree ");
  PutInteger(picture.degree);
  Put(", ");
  PutInteger(picture.pointCount);
  Put(picture.pointCount == 1 ? " point of " : " points of ");
  PutText(picture.source, 300);
  Put("</text>");
  EndLine();
  PutCoefficientLines(picture, 20 + LineHeight);
  if (!picture.cause) return;
  PutStart("text", "stop");
  Put(" x=\"10\" y=\"");
  PutCoordinate(20 + LineHeight * (1 + CoefficientLineCount(picture)));
  Put("\">stopped after ");
  PutInteger(picture.rows);
  Put(picture.rows == 1 ? " row: " : " rows: ");
  PutText(picture.cause, 300);
  Put("</text>");
  EndLine();
}

void PutHeader(const PlotPicture& picture, const Layout& page) {
  Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EndLine();
  Put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"");
  PutAttribute("width", page.totalWidth);
  PutAttribute("height", page.totalHeight);
  Put(" viewBox=\"0 0 ");
  PutCoordinate(page.totalWidth);
  Put(" ");
  PutCoordinate(page.totalHeight);
  Put("\" font-family=\"sans-serif\" font-size=\"11\">");
  EndLine();
  Put("<title>mnk: the fit of degree ");
  PutInteger(picture.degree);
  Put(" to ");
  PutText(picture.source, 300);
  Put("</title>");
  EndLine();
  PutStart("rect", "page");
  Put(" x=\"0\" y=\"0\" width=\"100%\" height=\"100%\"/>");
  EndLine();
}

// The fit: one polyline through every vertex, many to a line.
void PutFit(const PlotPicture& picture, const Axis& ax, const Axis& ay, const Layout& page) {
  PutStart("polyline", "fit");
  Put(" points=\"");
  for (long i = 0; i < picture.fitCount; i++) {
    if (lineUsed > PlotLineMax - 64) EndLine();
    if (i > 0) Put(" ");
    PutCoordinate(MapX(ax, page, picture.fit[2 * i]));
    Put(",");
    PutCoordinate(MapY(ay, page.mainTop, page.mainHeight, picture.fit[2 * i + 1]));
  }
  Put("\"/>");
  EndLine();
}

void PutPoint(const char* kind, double x, double y, double radius, const char* tooltip) {
  PutStart("circle", kind);
  PutAttribute("cx", x);
  PutAttribute("cy", y);
  PutAttribute("r", radius);
  Put("><title>");
  PutText(tooltip, PlotLineMax - 200);
  Put("</title></circle>");
  EndLine();
}

void Widen(double value, double& min, double& max) {
  if (value < min) min = value;
  if (value > max) max = value;
}
}  // namespace

void WritePlotSvg(const PlotPicture& picture, const PlotSink& lines) {
  sink = &lines;
  lineUsed = 0;
  // The ranges: x and p(x) over the points and the fit; R with 0.
  double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
  double rMin = 0, rMax = 0;
  long residualsOut = 0;
  for (long i = 0; i < picture.pointCount; i++) {
    const PlotPoint& point = picture.points[i];
    Widen(point.x, xMin, xMax);
    Widen(point.y, yMin, yMax);
    if (point.hasResidual)
      Widen(point.residual, rMin, rMax);
    else
      residualsOut++;
  }
  for (long i = 0; i < picture.fitCount; i++) {
    Widen(picture.fit[2 * i], xMin, xMax);
    Widen(picture.fit[2 * i + 1], yMin, yMax);
  }
  Axis ax = NiceAxis(xMin, xMax, 8), ay = NiceAxis(yMin, yMax, 6), ar = NiceAxis(rMin, rMax, 3);

  Layout page;
  int titleLines = 1 + CoefficientLineCount(picture) + (picture.cause ? 1 : 0);
  size_t widest = std::max(WidestTick(ay), WidestTick(ar));
  page.left = 34 + CharacterWidth * double(widest);
  page.width = 600;
  page.mainTop = 14 + LineHeight * titleLines;
  page.mainHeight = 300;
  page.residualTop = page.mainTop + page.mainHeight + 24;
  page.residualHeight = 100;
  page.totalWidth = page.left + page.width + 24;
  page.totalHeight = page.residualTop + page.residualHeight + 44;

  PutHeader(picture, page);
  PutTitle(picture);
  PutXTicks(ax, page);
  PutYTicks(ay, page, page.mainTop, page.mainHeight, "y-tick");
  PutYTicks(ar, page, page.residualTop, page.residualHeight, "r-tick");
  double zero = MapY(ar, page.residualTop, page.residualHeight, 0);
  PutLine("zero", page.left, zero, page.left + page.width, zero);
  PutFrame(page, page.mainTop, page.mainHeight);
  PutFrame(page, page.residualTop, page.residualHeight);
  double bottom = page.residualTop + page.residualHeight;
  PutLabel("axis-name", page.left + page.width / 2, bottom + 34, "middle", "x");
  PutLabel("axis-name", 14, page.mainTop + page.mainHeight / 2, "middle", "p(x)", false);
  PutLabel("axis-name", 14, page.residualTop + page.residualHeight / 2, "middle", "R", false);

  if (picture.fitCount > 0) PutFit(picture, ax, ay, page);
  for (long i = 0; i < picture.pointCount; i++) {
    const PlotPoint& point = picture.points[i];
    PutPoint("point", MapX(ax, page, point.x), MapY(ay, page.mainTop, page.mainHeight, point.y),
             3.5, point.tooltip);
  }
  for (long i = 0; i < picture.pointCount; i++) {
    const PlotPoint& point = picture.points[i];
    if (!point.hasResidual) continue;
    PutPoint("residual", MapX(ax, page, point.x),
             MapY(ar, page.residualTop, page.residualHeight, point.residual), 2.5, point.tooltip);
  }

  // What the picture lacks, said in it.
  double noteX = page.left + 8, noteY = page.mainTop + 16;
  if (picture.pointCount == 0) {
    PutLabel("note", noteX, noteY, "start", "no points were read");
    noteY += LineHeight;
  }
  if (picture.fitCount == 0) {
    PutLabel("note", noteX, noteY, "start",
             picture.tableAsked ? "the table has no rows" : "no table: the run ended before it");
    noteY += LineHeight;
  }
  if (residualsOut > 0) {
    PutStart("text", "note");
    PutAttribute("x", noteX);
    PutAttribute("y", page.residualTop + 14);
    Put(">residuals beyond the stored range: ");
    PutInteger(residualsOut);
    Put("</text>");
    EndLine();
  }
  sink = nullptr;
}

}  // namespace mnk::dialogue
