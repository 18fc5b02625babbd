#include "dialogue/data_file.h"

#include <string>

#include "runtime/error_stop.h"
#include "runtime/text/drive_c.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::runtime;
using namespace mnk::core;

namespace mnk::dialogue {

namespace {
TextSource dataFile;
const char* dataFilePath = nullptr;  // null: "C:\данные.txt" on drive C:
bool commentLines = false;
// Points whose reading began, and those of them whose x came before the end
// of the data.
int pointsRead = 0, pointsHeld = 0;
}  // namespace

void SetDataFilePath(const char* path) { dataFilePath = path; }

void SetCommentLines(bool on) { commentLines = on; }

std::string DataFileHostPath() {
  return dataFilePath ? std::string(dataFilePath) : HostPathOfDriveC(DataFileLiteral);
}

void ReadPoints(int16_t lastIndex, RealVector& xs, RealVector& ys) {
  pointsRead = pointsHeld = 0;
  // 1. Bind and open read-only; the file must exist even for no points.
  OpenDiskText(dataFile, DataFileHostPath().c_str());
  CheckIoError();
  dataFile.commentLines = commentLines;
  // 2. x, then y and the rest of its line, each statement checked, for the
  //    indices 0 to lastIndex: with no points asked for, none. The arrays
  //    end at index 8 as usual: reading further is refused.
  for (int i = 0; i <= lastIndex; i++) {
    if (i == PointCapacity()) ErrorStop(201, CodeLocationHere());
    pointsRead = i + 1;
    if (pointsHeld == i && !EndsBeforeNextToken(dataFile)) pointsHeld = i + 1;
    xs[i] = ExtendedToReal48(ReadReal(dataFile));
    CheckIoError();
    ys[i] = ExtendedToReal48(ReadReal(dataFile));
    SkipToLineEnd(dataFile);
    CheckIoError();
  }
  // 3. No close: the file stays open until the process ends.
}

std::optional<std::string> ShortDataFileNote() {
  if (pointsHeld == pointsRead) return std::nullopt;
  std::string note = "the data file held " + std::to_string(pointsHeld) +
                     (pointsHeld == 1 ? " point; " : " points; ");
  int first = pointsHeld + 1;  // counted from 1, as the user counts them
  if (first == pointsRead)
    note += "point " + std::to_string(first) + " was";
  else
    note += "points " + std::to_string(first) + " to " + std::to_string(pointsRead) + " were";
  return note + " read as (0, 0)";
}

}  // namespace mnk::dialogue
