/*
 * Builds whole lines for standard error, and lets a failed standard output change the exit status
 * only when that was 0.
 */
#include "dialogue/message.h"

#include <cstring>

#include "runtime/terminal/host.h"

using namespace mnk::terminal;

namespace mnk::dialogue {

namespace {
// Always three digits, top two bits first, so a digit following in the name cannot join the
// escape: 0x1B gives \033.
void AppendOctal(std::string& shown, unsigned char byte) {
  shown += '\\';
  shown += char('0' + (byte >> 6));
  shown += char('0' + ((byte >> 3) & 7));
  shown += char('0' + (byte & 7));
}
}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown;
  for (size_t i = 0; i < name.size(); i++) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    // 0 past the end, so a final 0xC2 with nothing after it is copied as it is.
    unsigned char next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F) {
      AppendOctal(shown, byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // a C1 control in UTF-8
      AppendOctal(shown, byte);
      AppendOctal(shown, next);
      // Without this step the pair's second byte would also be copied raw.
      i++;
    } else {
      shown += char(byte);
    }
  }
  return shown;
}

void WriteMessage(const std::string& text) {
  std::string line = "mnk: " + text + "\n";
  HostWriteStandardError(line.data(), line.size());
}

int StatusAfterStandardOutput(int status) {
  int error = StandardOutputError();
  if (error == 0) return status;
  WriteMessage(std::string("cannot write standard output: ") + std::strerror(error));
  return status == 0 ? 1 : status;
}

}  // namespace mnk::dialogue
