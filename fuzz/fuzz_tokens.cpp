// The token reader on arbitrary bytes: ReadInteger, ReadReal and
// SkipToLineEnd over the same text held whole in memory, cut into refills of
// fuzzed sizes, read from a file as disk text, and typed as console lines.
// Every source must give what a direct model of the token rules gives:
// refills never show in the results. ParseInteger is checked against a
// reference on 64-bit integers, ParseReal against the token grammar, and
// both must leave the caller's floating-point state as it was. A valid real
// token must give the very bits of the reading steps done on the plain x87
// (ReferenceReal), so that the reader's integer paths stand in exactly.
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "runtime/error_stop.h"
#include "runtime/numbers/parse_number.h"
#include "runtime/numbers/powers_of_ten.h"
#include "runtime/terminal/line_editor.h"
#include "runtime/text/disk_text.h"
#include "runtime/text/text_source.h"

using namespace mnk::base;
using namespace mnk::text;
using namespace mnk::terminal;

namespace {
enum Op : uint8_t { OpInteger, OpReal, OpSkip, OpClearError };

struct Result {
  Ext value;
  uint16_t error;
  friend bool operator==(const Result& a, const Result& b) {
    return SameBits(a.value, b.value) && a.error == b.error;
  }
};

// The token rules, written out once more over the whole text.
struct Model {
  std::string_view text;
  size_t pos = 0;
  bool lineFeedEndsLine = false;
  uint16_t error = 0;

  bool Separator(uint8_t b) const { return b <= 0x20 && b != 0x1A; }
  std::string_view Token(size_t limit) {
    while (pos < text.size() && Separator(uint8_t(text[pos]))) pos++;
    size_t start = pos;
    while (pos < text.size() && uint8_t(text[pos]) > 0x20 && pos - start < limit) pos++;
    return text.substr(start, pos - start);
  }
  Result Read(Op op) {
    if (error != 0) return {Ext{0.0L}, error};
    std::string_view token = Token(op == OpInteger ? IntegerTokenLimit : RealTokenLimit);
    if (token.empty()) return {Ext{0.0L}, 0};
    if (op == OpInteger) {
      std::optional<int32_t> v = ParseInteger(token);
      if (!v) error = 106;
      return {Ext{v ? static_cast<long double>(*v) : 0.0L}, error};
    }
    std::optional<Ext> v = ParseReal(token);
    if (!v) error = 106;
    return {v ? *v : Ext{0.0L}, error};
  }
  void Skip() {
    if (error != 0) return;
    while (pos < text.size()) {
      uint8_t b = uint8_t(text[pos]);
      if (b == 0x1A) return;
      pos++;
      if (b == 0x0D) {
        if (pos < text.size() && text[pos] == '\n') pos++;
        return;
      }
      if (b == 0x0A && lineFeedEndsLine) return;
    }
  }
};

Result RunOp(TextSource& source, Op op) {
  if (op == OpInteger) {
    int32_t v = ReadInteger(source);
    return {Ext{static_cast<long double>(v)}, pendingIoError};
  }
  if (op == OpReal) return {ReadReal(source), pendingIoError};
  if (op == OpSkip) SkipToLineEnd(source);
  return {Ext{0.0L}, pendingIoError};
}

// Refills of fuzzed sizes from one text.
struct Chunks {
  std::string_view text;
  size_t offset = 0;
  std::string_view sizes;
  size_t next = 0;
} chunks;

size_t RefillChunk(TextSource& source) {
  size_t size = chunks.sizes.empty()
                    ? 1
                    : 1 + uint8_t(chunks.sizes[chunks.next++ % chunks.sizes.size()]) % 17;
  size = std::min(size, chunks.text.size() - chunks.offset);
  source.data = reinterpret_cast<const uint8_t*>(chunks.text.data()) + chunks.offset;
  chunks.offset += size;
  return size;
}

// The console's lines: what the line editor lets through (20..FF, at most
// 126 characters), each ended by CR LF.
std::vector<std::string> consoleLines;
size_t nextLine = 0;

size_t RefillLine(TextSource& source) {
  if (nextLine == consoleLines.size()) return 0;
  const std::string& line = consoleLines[nextLine++];
  source.data = reinterpret_cast<const uint8_t*>(line.data());
  return line.size();
}

std::string TypedLines(std::string_view text) {
  consoleLines.clear();
  nextLine = 0;
  std::string line, all;
  for (size_t i = 0; i <= text.size(); i++) {
    if (i == text.size() || text[i] == '\r') {
      consoleLines.push_back(line + "\r\n");
      all += consoleLines.back();
      line.clear();
    } else if (uint8_t(text[i]) >= 0x20 && line.size() < ConsoleLineLimit) {
      line += text[i];
    }
  }
  return all;
}

// Drives a source and a model through the same operations.
void Compare(TextSource& source, Model model, std::string_view ops) {
  pendingIoError = 0;
  for (char c : ops) {
    Op op = Op(uint8_t(c) & 3);
    if (op == OpClearError) {
      pendingIoError = 0;
      model.error = 0;
      continue;
    }
    Result got = RunOp(source, op);
    Result want{Ext{0.0L}, model.error};
    if (op == OpSkip)
      model.Skip();
    else
      want = model.Read(op);
    FUZZ_CHECK(got == want);
  }
  // And to the end, so that the whole text is read.
  for (int i = 0; i < 4096 && !(source.ended || pendingIoError); i++) {
    Result got = RunOp(source, OpReal);
    FUZZ_CHECK(got == model.Read(OpReal));
    if (model.pos < model.text.size() && model.text[model.pos] == 0x1A) break;
  }
  pendingIoError = 0;
}

// ParseInteger by 64-bit arithmetic.
std::optional<int32_t> ReferenceInteger(std::string_view t) {
  bool minus = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    minus = t[0] == '-';
    t.remove_prefix(1);
  }
  bool hex = !t.empty() && t[0] == '$';
  if (hex) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    int d = c >= '0' && c <= '9'          ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0) return std::nullopt;
    v = v * (hex ? 16 : 10) + uint64_t(d);
    if (v > (hex ? 0xFFFFFFFFull : 0x80000000ull)) return std::nullopt;
  }
  if (!hex && !minus && v == 0x80000000ull) return std::nullopt;
  uint32_t bits = static_cast<uint32_t>(v);
  if (minus) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

// The real token grammar, with the decimal position of the leading digit
// (for telling an overflow from a bad token).
bool RealGrammar(std::string_view t, long& magnitude) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  size_t i = 0;
  bool point = false, any = false;
  long digitsBeforePoint = 0, leadingZeros = 0;
  bool nonzero = false;
  for (; i < t.size(); i++) {
    if (t[i] == '.' && !point)
      point = true;
    else if (t[i] >= '0' && t[i] <= '9') {
      if (!point) digitsBeforePoint++;
      if (t[i] != '0')
        nonzero = true;
      else if (!nonzero)
        leadingZeros++;
    } else
      break;
    any = true;
  }
  if (!any) return false;
  long exponent = 0;
  if (i < t.size()) {
    if (t[i] != 'E' && t[i] != 'e') return false;
    std::optional<int32_t> x = ReferenceInteger(t.substr(i + 1));
    if (!x || *x < -4998 || *x > 4998) return false;
    exponent = *x;
  }
  magnitude = nonzero ? digitsBeforePoint - leadingZeros + exponent : -100000;
  return true;
}

// The reading steps on the plain x87, masked: M := M * 10 + digit, each
// operation rounded; then the scaling by 10^(exponent - fraction digits),
// the sign, and an infinity for an overflow. For a text the grammar takes.
std::optional<Ext> ReferenceReal(std::string_view t) {
  MaskedArithmetic masked;
  bool minus = t[0] == '-';
  if (t[0] == '+' || t[0] == '-') t.remove_prefix(1);
  long double m = 0;
  int fraction = 0;
  bool point = false;
  size_t i = 0;
  for (; i < t.size(); i++) {
    if (t[i] == '.' && !point) {
      point = true;
    } else if (t[i] >= '0' && t[i] <= '9') {
      m = m * 10.0L;
      m = m + static_cast<long double>(t[i] - '0');
      if (point) fraction++;
    } else {
      break;
    }
  }
  int32_t exponent = i < t.size() ? *ReferenceInteger(t.substr(i + 1)) : 0;
  long double v = ScaleByPowerOfTen(Ext{m}, static_cast<int16_t>(exponent - fraction)).v;
  if (minus) v = -v;
  if (v - v != 0.0L) return std::nullopt;
  return Ext{v};
}

void CheckParsers(std::string_view text) {
  text = text.substr(0, RealTokenLimit);
  if (text.empty()) return;
  InitArithmetic();
  unsigned short before = ControlWord();
  FUZZ_CHECK(ParseInteger(text.substr(0, IntegerTokenLimit)) ==
             ReferenceInteger(text.substr(0, IntegerTokenLimit)));
  std::optional<Ext> real = ParseReal(text);
  FUZZ_CHECK(ControlWord() == before);
  FUZZ_CHECK((StatusWord() & 0x3F) == 0);
  long magnitude = 0;
  bool grammar = RealGrammar(text, magnitude);
  if (!grammar) FUZZ_CHECK(!real);
  // The extended range ends near 1.19e4932: only a value of about that
  // size may fail when the grammar holds, and none that does is infinite.
  if (grammar && !real) FUZZ_CHECK(magnitude >= 4932);
  if (real) FUZZ_CHECK(real->v - real->v == 0.0L);
  if (grammar && magnitude <= 4931) FUZZ_CHECK(real.has_value());
  if (grammar) {
    std::optional<Ext> want = ReferenceReal(text);
    FUZZ_CHECK(real.has_value() == want.has_value());
    if (real) FUZZ_CHECK(SameBits(*real, *want));
  }
}

int diskFile = -1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  diskFile = memfd_create("tokens", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t opCount = std::min<size_t>(uint8_t(input[0]) % 32, input.size() - 1);
  std::string_view ops = input.substr(1, opCount);
  std::string_view text = input.substr(1 + opCount);
  InitArithmetic();
  CheckParsers(text);

  // Whole, in memory, with disk text's line ends.
  TextSource whole = MemoryText(text);
  whole.lineFeedEndsLine = true;
  Compare(whole, Model{text, 0, true}, ops);

  // In refills of fuzzed sizes.
  chunks = Chunks{text, 0, ops, 0};
  TextSource pieces;
  pieces.refill = RefillChunk;
  pieces.lineFeedEndsLine = true;
  Compare(pieces, Model{text, 0, true}, ops);

  // A file read as disk text.
  FUZZ_CHECK(ftruncate(diskFile, 0) == 0);
  FUZZ_CHECK(pwrite(diskFile, text.data(), text.size(), 0) == ssize_t(text.size()));
  TextSource disk;
  std::string path = "/proc/self/fd/" + std::to_string(diskFile);
  pendingIoError = 0;
  OpenDiskText(disk, path.c_str());
  FUZZ_CHECK(pendingIoError == 0);
  Compare(disk, Model{text, 0, true}, ops);
  close(disk.fd);

  // Console lines: a lone LF ends no line there.
  std::string typed = TypedLines(text);
  TextSource console;
  console.refill = RefillLine;
  Compare(console, Model{typed, 0, false}, ops);
  return 0;
}
