// The program's own lines on standard error.
#pragma once
#include <string>
#include <string_view>

namespace mnk::dialogue {

// A name as a message shows it: control characters (C0, DEL and C1) as
// octal escapes ("\033"), so a name never acts on the terminal that shows
// the message; every other byte as it is.
std::string ShownName(std::string_view name);

// Writes "mnk: " text and a line end on standard error.
void WriteMessage(const std::string& text);

// The status to end with: a write to standard output that failed is told
// on standard error, and a run that would have ended with 0 ends with 1.
int StatusAfterStandardOutput(int status);

}  // namespace mnk::dialogue
