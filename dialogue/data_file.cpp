#include "dialogue/data_file.h"

#include <string>

#include "runtime/error_stop.h"
#include "runtime/text/drive_c.h"

namespace {
std::string dataFileName;  // at most 50 characters, as the DOS string held
TextSource dataFile;
const char* dataFilePath = nullptr;  // null: "C:\данные.txt" on drive C:
}  // namespace

void SetDataFilePath(const char* path) { dataFilePath = path; }

std::string DataFileHostPath() {
  return dataFilePath ? std::string(dataFilePath) : HostPathOfDriveC(DataFileLiteral);
}

void ReadPoints(int16_t lastIndex, RealVector& xs, RealVector& ys) {
  // 1. Bind and open read-only; the file must exist even for no points.
  dataFileName = DataFileLiteral;
  OpenDiskText(dataFile, DataFileHostPath().c_str());
  CheckIoError();
  // 2. x, then y and the rest of its line, each statement checked, for the
  //    indices 0 to lastIndex: with no points asked for, none. The arrays
  //    end at index 8: reading further is refused.
  for (int i = 0; i <= lastIndex; i++) {
    if (i == PointCapacity) ErrorStop(201, CodeLocationHere());
    xs[i] = ExtendedToReal48(ReadReal(dataFile));
    CheckIoError();
    ys[i] = ExtendedToReal48(ReadReal(dataFile));
    SkipToLineEnd(dataFile);
    CheckIoError();
  }
  // 3. No close: the file stays open until the process ends.
}
