// The table for other tools (--table FILE): a "#" header with the columns
// and the coefficients, then one line per table row, "x TAB p(x)", the texts
// exactly as the screen shows them without their leading blanks, and the
// end line. The lines are held in the export file's one block
// (runtime/text/export_file.h), which goes out when it is full, before the
// run waits and at the end; an end by a signal writes it too.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/least_squares.h"
#include "runtime/text/export_file.h"

namespace mnk::dialogue {

// The table's export file.
text::ExportFile& TableFile();

// Opens the file; returns 0, or the errno of the failure. A regular file
// is replaced whole when the run ends, on every way out it lives to see
// (left as it was when the run ends before the coefficients); a run that
// ends by a signal finishes it from the handler (the host's end blocks).
int OpenTableExport(const char* path);

// The header: the degree; the coefficients as the screen shows them and in
// full, constant term first; each point read (0..lastIndex) as stored with
// its residual; the sum of squared residuals; the standard errors, the
// residual standard deviation and R^2, from `normal`, the normal matrix as
// it was built (the solve overwrites its own); the columns. The figures in
// full are the shortest decimals that read back to the stored values,
// computed with the faults masked ("overflow" beyond the stored range,
// "undetermined" where the points leave a figure open).
void ExportCoefficients(int16_t degree, const core::RealVector& coeffs, int16_t lastIndex,
                        const core::RealVector& xs, const core::RealVector& ys,
                        const core::NormalSystem& normal);

// One row, from the two texts the screen row is made of.
void ExportRow(const char* x, size_t xLength, const char* p, size_t pLength);

// The rest is the export file's (runtime/text/export_file.h): whether it
// is open, its end, whose last line is this format's end line ("# end: N
// rows" or "# stopped after N rows: CAUSE", given to it at the open), and
// the first write it refused.

}  // namespace mnk::dialogue
