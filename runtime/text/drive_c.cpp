// Drive C: on the host: a directory, and DOS names matched in it as DOS
// matches them, without regard to case.
#include "runtime/text/drive_c.h"

#include "runtime/base/system.h"
#include "runtime/text/cp866_text.h"

using namespace mnk::base;

namespace mnk::text {

namespace {
// DOS compares file names without regard to case: Latin and Cyrillic
// letters of code page 866 fold to their capitals.
uint8_t FoldCase(uint8_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xA0 && c <= 0xAF) return c - 0x20;  // а..п
  if (c >= 0xE0 && c <= 0xEF) return c - 0x50;  // р..я
  if (c == 0xF1) return 0xF0;                   // ё
  return c;
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (FoldCase(uint8_t(a[i])) != FoldCase(uint8_t(b[i]))) return false;
  return true;
}

// The host name as code page 866 bytes: decoded from UTF-8 where it is
// valid UTF-8 that code page 866 can hold, else taken as 866 bytes already.
std::string DosNameOf(const char* hostName) {
  std::string dos;
  if (Utf8ToCp866(hostName, dos)) return dos;
  return hostName;
}

// The search of the directory: the exact name, else the first that DOS
// takes for it.
struct Search {
  const std::string& exact;
  std::string_view file;
  std::string match;
};

bool Take(void* context, const char* name) {
  Search& search = *static_cast<Search*>(context);
  if (name == search.exact) {
    search.match = search.exact;
    return false;
  }
  if (search.match.empty() && SameDosName(DosNameOf(name), search.file)) search.match = name;
  return true;
}
}  // namespace

std::string HostPathOfDriveC(std::string_view dosName) {
  const System& system = CurrentSystem();
  const char* drive = system.environment("MNK_DRIVE_C");
  std::string directory = (drive && *drive) ? drive : ".";
  std::string_view file = dosName.substr(dosName.rfind('\x5C') + 1);
  std::string exact = Cp866ToUtf8(file);
  Search search = {exact, file, {}};
  system.listDirectory(directory.c_str(), Take, &search);
  std::string found = search.match.empty() ? exact : search.match;
  // A directory that cannot be listed (or is missing) is left to the open,
  // whose failure gives the DOS code.
  return directory + "/" + found;
}

}  // namespace mnk::text
