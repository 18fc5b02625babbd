// STUB
#include "runtime/text_source.h"
int32_t ReadInteger(TextSource&) { return 0; }
Ext ReadReal(TextSource&) { return Ext{0}; }
void SkipToLineEnd(TextSource&) {}
// The caller's bytes must outlive the source; refill stays null, so nothing follows the first
// length bytes.
TextSource MemoryText(std::string_view text) {
  TextSource s;
  s.data = reinterpret_cast<const uint8_t*>(text.data());
  s.length = text.size();
  return s;
}
void OpenDiskText(TextSource&, const char*) {}
