#include "runtime/text/console_output.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/run_flags.h"
#include "runtime/base/run_hooks.h"
#include "runtime/numbers/format_number.h"

using namespace mnk::base;
using namespace mnk::numbers;

namespace mnk::text {

namespace {
// Past the capacity, room for the fixed-size stores of a field.
static_assert(Real48FieldRoom <= FieldBlanks + FieldText);
uint8_t stream[ConsoleOutputCapacity + FieldBlanks + FieldText];
size_t streamLength = 0;
bool closed = false;

void DiscardBytes(const uint8_t*, size_t) {}
ConsoleSink sink = DiscardBytes;
ConsoleSink plainLineSink = nullptr;

void WriteOut() {
  if (streamLength > 0) sink(stream, streamLength);
  streamLength = 0;
}

// Every hand-over to the screen ends with the console's break test.
void TestBreak() {
  if (breakPending) runHooks.breakStop();
}

void WriteOutAndTestBreak() {
  WriteOut();
  TestBreak();
}

// Whole spans are copied; the stream is written out only when it is full
// and another byte follows, so the hand-overs fall as with one byte at a time.
void Append(const char* bytes, size_t count) {
  while (count > 0) {
    if (streamLength == ConsoleOutputCapacity) WriteOutAndTestBreak();
    size_t n = std::min(count, ConsoleOutputCapacity - streamLength);
    std::memcpy(stream + streamLength, bytes, n);
    streamLength += n;
    bytes += n;
    count -= n;
  }
}

void AppendBlanks(int16_t width, size_t length) {
  static constexpr char blanks[] = "                                ";
  constexpr size_t span = sizeof blanks - 1;
  for (long n = long(width) - long(length); n > 0; n -= long(span))
    Append(blanks, n < long(span) ? size_t(n) : span);
}

// While an error is pending, and once the stream is closed, output writes
// nothing.
bool Silent() { return pendingIoError != 0 || closed; }
}  // namespace

void PutString(std::string_view text, int16_t width) {
  if (Silent()) return;
  AppendBlanks(width, text.size());
  Append(text.data(), text.size());
}

void PutInteger(int32_t value, int16_t width) {
  if (Silent()) return;
  char text[FormatIntegerMax];
  size_t length = FormatInteger(value, text);
  AppendBlanks(width, length);
  Append(text, length);
}

char* PlaceField(const char* text, size_t length, int16_t width, char* out) {
  size_t blanks = long(width) > long(length) ? size_t(width) - length : 0;
  // The usual field is placed with two stores of fixed size; the bytes past
  // it are scratch.
  if (blanks <= FieldBlanks && length <= FieldText) {
    std::memset(out, ' ', FieldBlanks);
    std::memcpy(out + blanks, text, FieldText);
  } else {
    std::memset(out, ' ', blanks);
    std::memcpy(out + blanks, text, length);
  }
  return out + blanks + length;
}

void PutField(const char* text, size_t length, int16_t width) {
  if (Silent()) return;
  size_t blanks = long(width) > long(length) ? size_t(width) - length : 0;
  // A field that fits the stream as it is is placed in it at once.
  if (streamLength + blanks + length <= ConsoleOutputCapacity) {
    char* p = reinterpret_cast<char*>(stream + streamLength);
    streamLength = size_t(PlaceField(text, length, width, p) - reinterpret_cast<char*>(stream));
    return;
  }
  AppendBlanks(width, length);
  Append(text, length);
}

bool PutRealField(Real48 value, int16_t width, int16_t decimals) {
  if (Silent()) return true;
  char* field = reinterpret_cast<char*>(stream + streamLength);
  size_t n = FormatReal48Field(value, decimals, width, field);
  if (n == 0) return false;
  if (streamLength + n <= ConsoleOutputCapacity) {
    streamLength += n;
    return true;
  }
  // It runs past the stream's end: appended from a copy, the stream is
  // written out where it fills.
  char copy[Real48FieldRoom];
  std::memcpy(copy, field, n);
  Append(copy, n);
  return true;
}

void PutLineEnd() {
  if (Silent()) return;
  Append("\r\n", 2);
  WriteOutAndTestBreak();
}

namespace {
// A whole line to `to`, in one piece when the stream is empty and the line
// fits it, as the items' own hand-over would give it.
void HandOverLine(ConsoleSink to, const char* bytes, size_t count) {
  if (Silent()) return;
  if (streamLength == 0 && count <= ConsoleOutputCapacity) {
    to(reinterpret_cast<const uint8_t*>(bytes), count);
    return TestBreak();
  }
  Append(bytes, count);
  WriteOutAndTestBreak();
}
}  // namespace

void PutLine(const char* bytes, size_t count) { HandOverLine(sink, bytes, count); }

void PutPlainLine(const char* bytes, size_t count) {
  HandOverLine(plainLineSink ? plainLineSink : sink, bytes, count);
}

void EndWriteStatement() {
  if (closed) return;
  WriteOutAndTestBreak();
}

void SetConsoleSink(ConsoleSink newSink) {
  sink = newSink;
  plainLineSink = nullptr;
  streamLength = 0;
  closed = false;
}

void SetPlainLineSink(ConsoleSink newSink) { plainLineSink = newSink; }

bool CloseConsoleOutput() {
  if (!closed) WriteOut();
  closed = true;
  return breakPending;
}

}  // namespace mnk::text
