#include "dialogue/data_file.h"

#include <string>

#include "dialogue/message.h"
#include "runtime/base/system.h"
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
// What the reading was doing, for the message on an error stop.
enum class Reading { Nothing, Open, X, Y, Done };
Reading reading = Reading::Nothing;
}  // namespace

void SetDataFilePath(const char* path) {
  dataFilePath = path;
  reading = Reading::Nothing;
}

void SetCommentLines(bool on) { commentLines = on; }

std::string DataFileHostPath() {
  return dataFilePath ? std::string(dataFilePath) : HostPathOfDriveC(DataFileLiteral);
}

void ReadPoints(int16_t lastIndex, RealVector& xs, RealVector& ys) {
  pointsRead = pointsHeld = 0;
  // 1. Bind and open read-only; the file must exist even for no points.
  reading = Reading::Open;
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
    reading = Reading::X;
    xs[i] = ExtendedToReal48(ReadReal(dataFile));
    CheckIoError();
    reading = Reading::Y;
    ys[i] = ExtendedToReal48(ReadReal(dataFile));
    SkipToLineEnd(dataFile);
    CheckIoError();
  }
  // 3. No close: the file stays open until the process ends.
  reading = Reading::Done;
}

namespace {
// The first `count` bytes of the file, read again for the message: the
// reading itself keeps none behind it. Empty when it cannot be read.
std::string FileStart(const std::string& path, uint64_t count) {
  const System& system = CurrentSystem();
  FileInfo info;  // a pipe or a device would wait, or give other bytes
  if (system.status(path.c_str(), info) != 0 || info.kind != FileKind::Regular) return {};
  int fd = system.openForReading(path.c_str());
  std::string bytes;
  if (fd < 0) return bytes;
  char chunk[4096];
  while (bytes.size() < count) {
    long n = system.read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, size_t(n));
  }
  system.close(fd);
  if (bytes.size() > count) bytes.resize(count);
  return bytes;
}

// "LINE:COLUMN", both from 1, of byte `offset`, by the disk text's line
// ends: CR, CR LF, a lone LF.
std::string LineAndColumn(const std::string& bytes, size_t offset) {
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < offset && i < bytes.size(); i++) {
    bool lineEnd =
        bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'));
    if (lineEnd) {
      line++;
      lineStart = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

// The token at `offset`: its bytes up to a separator, at most a screen's
// width of them.
std::string TokenAt(const std::string& bytes, size_t offset) {
  constexpr size_t Shown = 40;
  std::string token;
  for (size_t i = offset; i < bytes.size() && uint8_t(bytes[i]) > 0x20; i++) {
    if (token.size() == Shown) return token + "...";
    token += bytes[i];
  }
  return token;
}

const std::string ByteOrderMark = "\xEF\xBB\xBF";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The usual reasons a value is not read as a number.
std::string BadNumberHint(const std::string& token, uint64_t offset) {
  if (offset == 0 && token.rfind(ByteOrderMark, 0) == 0)
    return "the file starts with a byte-order mark (EF BB BF): save it without one";
  if (token[0] == '#' && !commentLines)
    return "a comment line? --comments passes lines that start with #";
  size_t comma = token.find(',');
  if (comma == std::string::npos) return "";
  if (token.find(',', comma + 1) == std::string::npos && comma > 0 && IsDigit(token[comma - 1]) &&
      comma + 1 < token.size() && IsDigit(token[comma + 1]))
    return "a decimal comma? a number takes a point (1.5), and values are separated by blanks";
  return "values separated by commas (CSV)? they are separated by blanks, and a number takes a "
         "point (1.5)";
}

// How drive C: was found, for a path tried there.
std::string DriveCFound() {
  const char* drive = CurrentSystem().environment("MNK_DRIVE_C");
  if (drive) return "drive C: is MNK_DRIVE_C=" + ShownName(drive);
  return "drive C: is the current directory (MNK_DRIVE_C is not set)";
}
}  // namespace

std::optional<std::string> DataFileErrorNote(int code) {
  std::string path = DataFileHostPath();
  if (reading == Reading::Open && (code == 2 || code == 3)) {
    std::string note = "cannot open the data file '" + ShownName(path) +
                       "': " + (code == 2 ? "no such file" : "no such directory");
    return dataFilePath ? note : note + "; " + DriveCFound();
  }
  if (reading != Reading::X && reading != Reading::Y) return std::nullopt;
  if (code != 106 && code != 205) return std::nullopt;
  uint64_t offset = dataFile.tokenStart;
  std::string bytes = FileStart(path, offset + 64);
  std::string where = ShownName(path) + ":";
  if (bytes.size() > offset) where += LineAndColumn(bytes, size_t(offset)) + ":";
  std::string token = bytes.size() > offset ? TokenAt(bytes, size_t(offset)) : "";
  std::string value = std::string(reading == Reading::X ? "the x" : "the y") + " of point " +
                      std::to_string(pointsRead);
  if (code == 205)
    return where + " " + value + " is beyond the stored range (about 1.7e38): '" +
           ShownName(token) + "'";
  // A byte-order mark is shown by its bytes: the terminal shows it as nothing.
  std::string shown = offset == 0 && token.rfind(ByteOrderMark, 0) == 0
                          ? "\\357\\273\\277" + ShownName(token.substr(ByteOrderMark.size()))
                          : ShownName(token);
  std::string note = where + " " + value + " is not a number: '" + shown + "'";
  std::string hint = token.empty() ? "" : BadNumberHint(token, offset);
  return hint.empty() ? note : note + " (" + hint + ")";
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

std::optional<std::string> UnreadPointsNote() {
  if (reading != Reading::Done || pointsHeld != pointsRead) return std::nullopt;
  uint64_t offset = dataFile.bytesBefore + dataFile.position;
  std::string bytes = FileStart(DataFileHostPath(), offset + 4096);
  bool lineStart = true;
  for (size_t i = size_t(offset); i < bytes.size(); i++) {
    uint8_t byte = uint8_t(bytes[i]);
    if (byte == 0x1A) return std::nullopt;
    if (byte == '#' && commentLines && lineStart) {
      while (i + 1 < bytes.size() && bytes[i + 1] != '\r' && bytes[i + 1] != '\n') i++;
      continue;
    }
    if (byte > 0x20)
      return "warning: the data file holds more than the " + std::to_string(pointsRead) +
             (pointsRead == 1 ? " point" : " points") + " asked for (from " +
             ShownName(DataFileHostPath()) + ":" + LineAndColumn(bytes, i) + " on): not read";
    lineStart = byte == '\r' || byte == '\n' || (lineStart && byte <= 0x20);
  }
  return std::nullopt;
}

}  // namespace mnk::dialogue
