// A readable text: the console's typed lines or a disk file, read by one set
// of token rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/numbers/arithmetic.h"

namespace mnk::text {

constexpr int IntegerTokenLimit = 32;
constexpr int RealTokenLimit = 64;

struct TextSource {
  const uint8_t* data = nullptr;  // the buffered text: data[position..length)
  size_t length = 0;
  size_t position = 0;
  bool ended = false;             // a refill delivered nothing; sticky
  bool lineFeedEndsLine = false;  // disk text: a lone LF ends a line too
  // A line whose first byte above 20 is '#' is passed whole wherever a
  // token is sought, as if it were not there (a data file's comments).
  bool commentLines = false;
  bool atLineStart = true;  // nothing but separators since the last line end
  // Where the last token began, counted in bytes from the source's start:
  // the bytes of earlier buffers plus the position in this one. Kept for
  // the message on a bad number, which finds its line and column from it.
  uint64_t bytesBefore = 0;  // the bytes of the buffers before this one
  uint64_t tokenStart = 0;
  // Replaces the buffered text with the next bytes; returns how many (0 at
  // the end of the data). Null: nothing beyond what is buffered.
  size_t (*refill)(TextSource&) = nullptr;
  int fd = -1;                // a disk text's file
  uint8_t* buffer = nullptr;  // a disk text's read buffer
  size_t bufferSize = 0;
};

// Each reads one token (separators skipped, limit 32 or 64); an empty token
// gives 0; a bad one gives 0 and sets pendingIoError to 106. While an error
// is pending they return 0 at once and consume nothing.
int32_t ReadInteger(TextSource& source);
numbers::Ext ReadReal(TextSource& source);

// The text of the last token that set 106, as read (at most the token
// limit's bytes).
std::string_view BadToken();

// Consumes up to and including the next CR (and an LF right after it; for a
// disk text a lone LF also ends the line); stops before a 1A byte and at the
// end of the data.
void SkipToLineEnd(TextSource& source);

// Whether the data has ended, at its end or at a 1A byte, before the next
// token: the separators before it are passed, as the next read would pass
// them, and nothing else is consumed. False while an error is pending.
bool EndsBeforeNextToken(TextSource& source);

// Text held in memory, for tests and tools: the bytes are not copied.
TextSource MemoryText(std::string_view text);

// Opens a file read-only as a disk text; on failure pendingIoError holds the
// DOS code of the failure.
void OpenDiskText(TextSource& source, const char* path);

}  // namespace mnk::text
