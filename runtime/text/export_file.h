// An export file: text lines for other programs, kept on every way out,
// with a last line that says how the run ended. The path is followed
// through its symbolic links, as the shell's ">" does. A regular file is
// written as a temporary file beside it, synced and renamed over it at the
// end, replaced whole or not at all: the old file stays as it was when no
// line was made or a write failed. One that cannot be replaced so keeps
// its place and is emptied at the first line; a FIFO, a terminal or
// another file that is not regular is written where it is. Lines collect
// in one output block and go out when it is full and whenever the run may
// wait; an end by a signal finishes the file from its handler.
#pragma once
#include <cstddef>
#include <string>

#include "runtime/text/output_block.h"

namespace mnk::text {

// The longest line (the end line with its LF).
constexpr size_t ExportLineMax = 1024;

// The file's last line, in the file's format: how it ended, into line
// (ExportLineMax bytes, its LF included), rows being the rows it holds and
// cause null for a normal end; gives its length. Async-signal-safe: an end
// by a signal writes it from the handler.
using ExportEndLine = size_t (*)(char* line, long rows, const char* cause);

// Opens the file (its temporary file for a regular one), to end with
// endLine; returns 0, or the errno of the failure (ENOENT for the empty
// path, ELOOP for a loop of links, as their open would give). Temporary
// files beside it whose run was killed outright are removed. A FIFO's open
// waits for its reader; a break ends that wait (the break stop).
int OpenExportFile(const char* path, ExportEndLine endLine);

bool ExportFileOpen();

// Adds bytes to the line being made; the line is at most ExportLineMax
// bytes. CommitExportLine ends it with LF: from then on it is kept.
void AppendToExportLine(const char* bytes, size_t count);
void CommitExportLine();
// The same for a row: the end line counts them.
void CommitExportRow();

// The lines made so far out, before the run waits: a break that comes
// while a write waits leaves the rest for later (the run stops for it
// next). Once Ctrl-Break came, within the end's final wait only.
void FlushExportFileBeforeWait();

// The lines made so far out at the end, as far as the reader takes them
// (until a break); once Ctrl-Break came, within the end's final wait only.
void FlushExportFileAtEnd();

// The main flow's end: the lines out, then the end line for cause, the
// file closed and put in place. A regular file that refused a write, cut
// back to its whole lines, ends with the end line for the rows it kept and
// the error's text as the cause, if it takes that line. Idempotent;
// nothing more is written after it.
void FinishExportFile(const char* cause);

// The errno of the first write (or sync) the file refused, 0 while none was.
int ExportFileError();

// The temporary file's path, where a rename that failed keeps the table.
const char* ExportFileKeptPath();
// The note's text before the reason ("mnk: ... : "); it is told where the
// run ends, by a signal too.
void SetExportRenameNote(std::string note);
// The note on standard error, once, if the rename failed; gives whether it
// failed. Async-signal-safe.
bool TellExportRenameFailure();

// The block of lines, for the host's ending paths.
OutputBlock& ExportFileBlock();

}  // namespace mnk::text
