// The picture of the fit (--plot FILE): an SVG document of the points as
// read, the fitted polynomial through the table's rows and samples between
// them, and the residuals (dialogue/plot_svg.h). It is written the way the
// table file is (runtime/text/export_file.h), whole at the end, on every
// way out the run lives to see: a run stopped mid-table shows the rows it
// wrote, with the stop in its title; one that ends before its
// coefficients leaves an old FILE as it was. A picture is one document:
// one that could not be written whole is not left (an old FILE stays).
#pragma once
#include <cstdint>

#include "core/least_squares.h"
#include "runtime/text/export_file.h"

namespace mnk::dialogue {

// The plot's export file.
text::ExportFile& PlotFile();

// Opens the file; returns 0, or the errno of the failure. source: the data
// file's name for the title, as given.
int OpenPlotExport(const char* path, const char* source);

// The fit: the degree, the coefficients as the screen shows them, the
// points read (0..lastIndex) as stored, each with its residual as the
// table file has it.
void PlotCoefficients(int16_t degree, const core::RealVector& coeffs, int16_t lastIndex,
                      const core::RealVector& xs, const core::RealVector& ys);

// The table's start: its row count as the run computed it (none below 1).
void PlotTableStart(int16_t rowCount);

// One row of the table, as written; a coarse table gets samples between
// its rows, evaluated as the rows are.
void PlotRow(numbers::Real48 x, numbers::Real48 p);

}  // namespace mnk::dialogue
