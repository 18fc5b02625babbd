// TEMPORARY: through iconv until the console's own table lands.
#include "runtime/cp866_text.h"

#include <iconv.h>

namespace {
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return false;
  out.assign(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return r != (size_t)-1;
}
}  // namespace

std::string Cp866ToUtf8(std::string_view cp866) {
  std::string out;
  Convert("UTF-8", "CP866", cp866, out);
  return out;
}

bool Utf8ToCp866(std::string_view utf8, std::string& out) { return Convert("CP866", "UTF-8", utf8, out); }
