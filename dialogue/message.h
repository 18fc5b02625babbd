// The program's own lines on standard error.
#pragma once
#include <string>
#include <string_view>

// A name as a message shows it: control characters (C0, DEL and C1) as
// octal escapes ("\033"), so a name never acts on the terminal that shows
// the message; every other byte as it is.
std::string ShownName(std::string_view name);

// Writes "mnk: " text and a line end on standard error.
void WriteMessage(const std::string& text);
