// The data file "C:\данные.txt": its points, read once into xs and ys.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/least_squares.h"
#include "runtime/text/text_source.h"

namespace mnk::dialogue {

// The name the program knows the file by, in code page 866 bytes.
constexpr std::string_view DataFileLiteral = "C:\x5C\xA4\xA0\xAD\xAD\xEB\xA5.txt";

// The points come from this host path, as given, instead (the command
// line's DATAFILE).
void SetDataFilePath(const char* path);

// With comment lines, a line of the file whose first non-blank byte is
// '#' is passed over wherever a number is sought, before a point's x and
// between its x and y alike: it is no point and holds none.
void SetCommentLines(bool on);

// The host path the points are read from: the one set, or drive C:'s file
// found as DOS finds it.
std::string DataFileHostPath();

// Opens the file read-only (it stays open to the end) and reads points
// 0..lastIndex; missing data reads as (0, 0). Stops with the open's code,
// 106 for a bad number, 205 for one too large, 201 past the arrays.
void ReadPoints(int16_t lastIndex, core::RealVector& xs, core::RealVector& ys);

// When the data ended before the x of a point that was read (it read as
// (0, 0)): what the file held and which points were read as (0, 0), as one
// sentence, "the data file held 7 points; point 8 was read as (0, 0)".
std::optional<std::string> ShortDataFileNote();

// When the run stopped with `code` while the file was opened or read: what
// went wrong and where, as one line's text. A missing file (2, 3) names the
// path tried and how drive C: was found; a bad number (106) or one beyond
// the stored range (205) is named "FILE:LINE:COLUMN: the x of point I ...",
// with a hint for the usual causes. Nothing for other stops.
std::optional<std::string> DataFileErrorNote(int code);

// After the points were read from a file that held them all: whether it
// holds more records than were asked for (a token after the last point
// read), as a warning's text with where they begin.
std::optional<std::string> UnreadPointsNote();

}  // namespace mnk::dialogue
