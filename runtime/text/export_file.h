// An export file: text lines for other programs, kept on every way out,
// with a last line that says how the run ended. A regular file is written
// as a temporary file beside it, renamed over it at the end (removed when
// no line was made: the old file stays as it was); a FIFO, a terminal or
// another file that is not regular is written where it is. Lines collect
// in one output block and go out when it is full and whenever the run may
// wait; an end by a signal finishes the file from its handler.
#pragma once
#include <cstddef>

#include "runtime/text/output_block.h"

namespace mnk::text {

// Opens the file (its temporary file for a regular one); returns 0, or the
// errno of the failure. A FIFO's open waits for its reader; a break ends
// that wait (the break stop).
int OpenExportFile(const char* path);

bool ExportFileOpen();

// Adds bytes to the line being made; the line is at most ExportLineMax
// bytes. CommitExportLine ends it with LF: from then on it is kept.
constexpr size_t ExportLineMax = 1024;
void AppendToExportLine(const char* bytes, size_t count);
void CommitExportLine();
// The same for a row: the end line counts them.
void CommitExportRow();

// Writes out the lines made so far. letBreakIn: a break that comes while a
// write waits leaves the rest for later (the run stops for it next). Once
// Ctrl-Break came, within the end's final wait only.
void FlushExportFile(bool letBreakIn);

// The main flow's end: the lines out, then "# end: N rows" (cause null)
// or "# stopped after N rows: CAUSE", the file closed and put in place.
// A regular file that refused a write, cut back to its whole lines, ends
// with "# stopped after N rows: REASON" (the rows it kept, the error's
// text) if it takes that line. Idempotent; nothing more is written after it.
void FinishExportFile(const char* cause);

// The errno of the first write the file refused, 0 while none was.
int ExportFileError();

// The block of lines, for the host's ending paths.
OutputBlock& ExportFileBlock();

}  // namespace mnk::text
