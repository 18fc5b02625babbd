#include "dialogue/table_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/numbers/format_number.h"

namespace {
int tableFd = -1;
std::string held;  // rows not yet written
constexpr size_t WriteAt = 64 * 1024;

void Append(const char* text, size_t length) {
  while (length > 0 && *text == ' ') {  // right-aligned on the screen only
    text++;
    length--;
  }
  held.append(text, length);
}

void AppendReal(Ext value) {
  char text[FormatRealMax];
  Append(text, FormatReal(value, 4, text));
}
}  // namespace

int OpenTableExport(const char* path) {
  do {
    tableFd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (tableFd < 0 && errno == EINTR);
  return tableFd < 0 ? errno : 0;
}

bool TableExportOn() { return tableFd >= 0; }

void ExportCoefficients(int16_t degree, const RealVector& coeffs) {
  if (tableFd < 0) return;
  held += "# mnk: least-squares polynomial of degree " + std::to_string(degree) + "\n";
  held += "# coefficients, constant term first:";
  for (int i = 0; i <= degree; i++) {
    held += ' ';
    AppendReal(Real48ToExtended(coeffs[i]));
  }
  held += "\n# x\tp(x)\n";
}

void ExportRow(const char* x, size_t xLength, const char* p, size_t pLength) {
  Append(x, xLength);
  held += '\t';
  Append(p, pLength);
  held += '\n';
  if (held.size() >= WriteAt) FlushTableExport();
}

void FlushTableExport() {
  // A failing write drops the rest: the screen is the run's record.
  for (size_t done = 0; tableFd >= 0 && done < held.size();) {
    ssize_t n = ::write(tableFd, held.data() + done, held.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  held.clear();
}
