// An export file: text lines for other programs, written as they are made
// and kept on every way out. Lines collect in one output block and go to
// the file when it is full and whenever the run may wait; an end by a
// signal writes the lines already whole (the host drains the block).
#pragma once
#include <cstddef>

#include "runtime/text/output_block.h"

// Creates or empties the file; returns 0, or the errno of the failure. A
// FIFO's open waits for its reader; a break ends that wait (the break stop).
int OpenExportFile(const char* path);

bool ExportFileOpen();

// Adds bytes to the line being made; the line is at most ExportLineMax
// bytes. CommitExportLine ends it with LF: from then on it is kept.
constexpr size_t ExportLineMax = 1024;
void AppendToExportLine(const char* bytes, size_t count);
void CommitExportLine();

// Writes out the lines made so far. letBreakIn: a break that comes while a
// write waits leaves the rest for later (the run stops for it next). Once
// Ctrl-Break came, within the end's final wait only.
void FlushExportFile(bool letBreakIn);

// The errno of the first write the file refused, 0 while none was.
int ExportFileError();

// The block of lines, for the host's ending paths.
OutputBlock& ExportFileBlock();
