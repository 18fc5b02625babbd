// The table for other tools (--table FILE): a "#" header with the columns
// and the coefficients, then one line per table row, "x TAB p(x)", the texts
// exactly as the screen shows them without their leading blanks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/least_squares.h"

// Creates or empties the file; returns 0, or the errno of the failure.
// From then on a run that ends by a break request or a signal writes the
// rows held so far (the host drains the file's block).
int OpenTableExport(const char* path);

// Whether a table file was opened.
bool TableExportOn();

// The header: the columns and the coefficients, constant term first.
void ExportCoefficients(int16_t degree, const RealVector& coeffs);

// One row, from the two texts the screen row is made of.
void ExportRow(const char* x, size_t xLength, const char* p, size_t pLength);

// Writes out the rows held so far. Rows are held in one fixed block and
// written when it is full, before the run waits, and at the end; an end by
// a signal writes them too.
void FlushTableExport(bool letBreakIn);

// The errno of the first write the file refused, 0 while none was.
int TableExportError();
