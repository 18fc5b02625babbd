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

// One file's lines and state.
struct ExportFile;

// A file for the run's life (a signal's end may finish it at any time);
// the run makes one for each kind of file, two at most.
ExportFile& MakeExportFile();

// The lines of a file that is made whole at its end (a picture of the
// run), null for one made line by line: called once, on every way out the
// run lives to see (a signal's end too, so async-signal-safe), before the
// end line, with the end's cause (null for a normal end). A file that has
// no line by then stays as it was.
using ExportLinesAtEnd = void (*)(const char* cause);

// Opens the file (its temporary file for a regular one), to end with
// endLine; returns 0, or the errno of the failure (ENOENT for the empty
// path, ELOOP for a loop of links, as their open would give). Temporary
// files beside it whose run was killed outright are removed. A FIFO's open
// waits for its reader; a break ends that wait (the break stop).
int OpenExportFile(ExportFile& file, const char* path, ExportEndLine endLine,
                   ExportLinesAtEnd linesAtEnd = nullptr);

bool ExportFileOpen(const ExportFile& file);

// Adds bytes to the line being made; the line is at most ExportLineMax
// bytes. CommitExportLine ends it with LF: from then on it is kept.
void AppendToExportLine(ExportFile& file, const char* bytes, size_t count);
void CommitExportLine(ExportFile& file);
// The same for a row: the end line counts them.
void CommitExportRow(ExportFile& file);

// The lines made so far out, before the run waits: a break that comes
// while a write waits leaves the rest for later (the run stops for it
// next). Once Ctrl-Break came, within the end's final wait only.
void FlushExportFileBeforeWait(ExportFile& file);

// The lines made so far out at the end, as far as the reader takes them
// (until a break); once Ctrl-Break came, within the end's final wait only.
void FlushExportFileAtEnd(ExportFile& file);

// The main flow's end: the lines made at the end, the lines out, then the
// end line for cause, the file closed and put in place. A regular file
// that refused a write, cut back to its whole lines, ends with the end line
// for the rows it kept and the error's text as the cause, if it takes that
// line; a file made at its end that is not whole is none: without an old
// FILE none is left (one written in place is emptied). Idempotent;
// nothing more is written after it.
void FinishExportFile(ExportFile& file, const char* cause);

// The errno of the first write (or sync) the file refused, 0 while none was.
int ExportFileError(const ExportFile& file);

// The temporary file's path, where a rename that failed keeps the file.
const char* ExportFileKeptPath(const ExportFile& file);
// The note's text before the reason ("mnk: ... : "); it is told where the
// run ends, by a signal too.
void SetExportRenameNote(ExportFile& file, std::string note);
// The note on standard error, once, if the rename failed; gives whether it
// failed. Async-signal-safe.
bool TellExportRenameFailure(ExportFile& file);

// The block of lines, for the host's ending paths.
OutputBlock& ExportFileBlock(ExportFile& file);

}  // namespace mnk::text
