// An export file: text lines for other programs, written as they are made
// and kept on every way out. Lines collect in one fixed block and go to the
// file when it is full and whenever the run may wait; an end by a signal
// writes the lines already whole through ExportFileLastWords, which the
// program gives the host's ending paths.
#pragma once
#include <cstddef>

// Creates or empties the file; returns 0, or the errno of the failure.
int OpenExportFile(const char* path);

bool ExportFileOpen();

// Adds bytes to the line being made; the line is at most ExportLineMax
// bytes. CommitExportLine ends it with LF: from then on it is kept.
constexpr size_t ExportLineMax = 1024;
void AppendToExportLine(const char* bytes, size_t count);
void CommitExportLine();

// Writes out the lines made so far.
void FlushExportFile();

// The errno of the first write the file refused, 0 while none was.
int ExportFileError();

// For the host's ending paths (async-signal-safe): whether the main flow is
// writing the block now (an end is then only noted, and the flush ends the
// run once its write is counted), and the last words: the whole lines not
// yet written, as far as the file takes them within about a second.
bool ExportFileBusy();
void ExportFileLastWords();

// Called between the writes of a flush: an end noted meanwhile comes now.
void SetExportEndIfRequested(void (*endIfRequested)());
