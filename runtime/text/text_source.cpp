// Number tokens and line ends from a text source, by one set of rules for
// the console and for disk text.
//
//   separator     00..20 except 1A, skipped before a token
//   end of data   1A: never consumed, so every later read meets it again;
//                 or a refill that delivers nothing, which is final
//   token byte    21..FF
//
// Refills never show in the results: a token or a CR LF pair that arrives in
// two pieces reads as if it had arrived whole. The scans run over the
// buffered bytes in tight loops and call for a refill only when the buffer
// is used up, so a long run of blanks is passed at memory speed.
#include "runtime/text/text_source.h"

#include "runtime/base/run_flags.h"
#include "runtime/numbers/parse_number.h"

using namespace mnk::base;
using namespace mnk::numbers;

namespace mnk::text {

namespace {
constexpr uint8_t EndOfDataMark = 0x1A;
constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;

// Makes at least one byte available. After a refill the buffered text is
// data[0..n); a refill that delivers nothing ends the data for good.
bool Available(TextSource& source) {
  if (source.position < source.length) return true;
  if (source.ended) return false;
  source.bytesBefore += source.length;
  size_t count = source.refill ? source.refill(source) : 0;
  source.position = 0;
  source.length = count;
  if (count == 0) source.ended = true;
  return count != 0;
}

constexpr uint8_t CommentMark = '#';

bool EndsLine(const TextSource& source, uint8_t byte) {
  return byte == CarriageReturn || (byte == LineFeed && source.lineFeedEndsLine);
}

// With comment lines: separators a byte at a time, minding the line ends,
// and a line that starts with '#' passed up to its end.
bool SkipSeparatorsAndComments(TextSource& source) {
  while (Available(source)) {
    uint8_t byte = source.data[source.position];
    if (byte == CommentMark && source.atLineStart) {
      SkipToLineEnd(source);
      if (pendingIoError != 0) return false;
      continue;
    }
    if (byte > 0x20 || byte == EndOfDataMark) return true;
    source.position++;
    if (EndsLine(source, byte)) source.atLineStart = true;
  }
  return false;
}

// Passes separators across refills. Returns false at the end of the data;
// otherwise the next byte is a token byte or the 1A mark.
bool SkipSeparators(TextSource& source) {
  if (source.commentLines) return SkipSeparatorsAndComments(source);
  while (Available(source)) {
    const uint8_t* p = source.data + source.position;
    const uint8_t* end = source.data + source.length;
    while (p < end && *p <= 0x20 && *p != EndOfDataMark) p++;
    source.position = static_cast<size_t>(p - source.data);
    if (p < end) return true;
  }
  return false;
}

// Collects up to `limit` token bytes; what lies beyond the limit stays
// unread and becomes the next token. Returns the token's length, 0 when the
// data ended or a 1A came before any token byte.
size_t CollectToken(TextSource& source, size_t limit, char* token) {
  if (!SkipSeparators(source)) return 0;
  source.atLineStart = false;
  source.tokenStart = source.bytesBefore + source.position;
  size_t length = 0;
  while (length < limit && Available(source)) {
    const uint8_t* p = source.data + source.position;
    const uint8_t* end = source.data + source.length;
    // Separators and 1A both lie at or below 20.
    while (p < end && length < limit && (*p > 0x20)) token[length++] = static_cast<char>(*p++);
    source.position = static_cast<size_t>(p - source.data);
    if (p < end) break;
  }
  return length;
}

// The next line end at or after `p`: CR, 1A, and for disk text a lone LF.
char badToken[RealTokenLimit];
size_t badTokenLength = 0;

void SetBadNumber(const char* token, size_t length) {
  for (size_t i = 0; i < length; i++) badToken[i] = token[i];
  badTokenLength = length;
  pendingIoError = 106;
}

const uint8_t* FindLineStop(const uint8_t* p, const uint8_t* end, bool lineFeedEndsLine) {
  if (lineFeedEndsLine) {
    while (p < end && *p != CarriageReturn && *p != EndOfDataMark && *p != LineFeed) p++;
  } else {
    while (p < end && *p != CarriageReturn && *p != EndOfDataMark) p++;
  }
  return p;
}
}  // namespace

int32_t ReadInteger(TextSource& source) {
  if (pendingIoError != 0) return 0;
  char token[IntegerTokenLimit];
  size_t length = CollectToken(source, IntegerTokenLimit, token);
  // A read error while collecting keeps its own code.
  if (length == 0 || pendingIoError != 0) return 0;
  std::optional<int32_t> value = ParseInteger({token, length});
  if (!value) {
    SetBadNumber(token, length);
    return 0;
  }
  return *value;
}

Ext ReadReal(TextSource& source) {
  if (pendingIoError != 0) return ExtendedFromUint64(0);
  char token[RealTokenLimit];
  size_t length = CollectToken(source, RealTokenLimit, token);
  if (length == 0 || pendingIoError != 0) return ExtendedFromUint64(0);
  std::optional<Ext> value = ParseReal({token, length});
  if (!value) {
    SetBadNumber(token, length);
    return ExtendedFromUint64(0);
  }
  return *value;
}

std::string_view BadToken() { return {badToken, badTokenLength}; }

void SkipToLineEnd(TextSource& source) {
  if (pendingIoError != 0) return;
  while (Available(source)) {
    const uint8_t* start = source.data + source.position;
    const uint8_t* end = source.data + source.length;
    const uint8_t* p = FindLineStop(start, end, source.lineFeedEndsLine);
    source.position = static_cast<size_t>(p - source.data);
    if (p == end) continue;
    // 1. The 1A mark stops the skip before it.
    if (*p == EndOfDataMark) return;
    source.position++;
    source.atLineStart = true;
    // 2. An LF right after a CR belongs to the line end, even when it comes
    //    with the next refill.
    if (*p == CarriageReturn && Available(source) && source.data[source.position] == LineFeed)
      source.position++;
    return;
  }
}

bool EndsBeforeNextToken(TextSource& source) {
  if (pendingIoError != 0) return false;
  // A read error while skipping leaves its code pending; the data counts as
  // ended then, but the error, not the end, is what the caller meets.
  if (!SkipSeparators(source)) return pendingIoError == 0;
  return source.data[source.position] == EndOfDataMark;
}

TextSource MemoryText(std::string_view text) {
  TextSource source;
  source.data = reinterpret_cast<const uint8_t*>(text.data());
  source.length = text.size();
  return source;
}

}  // namespace mnk::text
