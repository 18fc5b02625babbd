// The table for other tools (--table FILE): a "#" header with the columns
// and the coefficients, then one line per table row, "x TAB p(x)", the texts
// exactly as the screen shows them without their leading blanks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/least_squares.h"

// Creates or empties the file; returns 0, or the errno of the failure.
int OpenTableExport(const char* path);

// Whether a table file was opened.
bool TableExportOn();

// The header: the columns and the coefficients, constant term first.
void ExportCoefficients(int16_t degree, const RealVector& coeffs);

// One row, from the two texts the screen row is made of.
void ExportRow(const char* x, size_t xLength, const char* p, size_t pLength);

// Writes out the rows held so far. Rows are held in memory only between
// the points where the run may wait or end, which all call this.
void FlushTableExport();
