// A whole run under the scripted host layer: fuzzed terminal bytes are the
// keys, through the real key decoder, line editor, screen and console;
// fuzzed bytes are the data file; the driver, the reader, the core and the
// number writer run as in the program. Every run must end through the end
// sequence (the terminal put back, autowrap on again) with a status the
// program can end with, the "Runtime error" line exactly when it is an
// error stop, "^C" on the screen when it is a break, and no escape sequence
// on the terminal but those the program writes.
//
// Input: byte 0 chooses the data file (bits 0-1: 0 and 1 a file of the
// remaining bytes, 2 none, 3 a directory in its place; bits 2-3 how its
// name is written on the host: UTF-8, UTF-8 capitals, mixed case, code
// page 866 bytes); bytes 1-2 the length of the keys, which follow (in
// UTF-8; FF is a pause of the user, 03 the interrupt key, and when they
// run out the user presses Ctrl-Break); the rest is the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogue/driver.h"
#include "fuzz_common.h"
#include "runtime/terminal/terminal_sequences.h"
#include "tests/fake_host/fake_host.h"

using namespace mnk::terminal;
using namespace mnk::dialogue;
using namespace mnk::fake_host;

namespace {
std::string drive, dataPath;

// The names under which the program must find "C:\данные.txt".
const char* const HostNames[] = {
    "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt",  // данные.txt
    "\xD0\x94\xD0\x90\xD0\x9D\xD0\x9D\xD0\xAB\xD0\x95.TXT",  // ДАННЫЕ.TXT
    "\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.Txt",  // Данные.Txt
    "\xA4\xA0\xAD\xAD\xEB\xA5.txt",                          // code page 866
};

bool KnownStatus(int status) {
  switch (status) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 106:
    case 200:
    case 201:
    case 205:
    case 207:
    case 255: return true;
    default: return false;
  }
}

// One escape sequence each of those the program writes, for a check of
// the terminal's bytes.
constexpr std::string_view TerminalSequences[] = {"\x1b[m", "\x1b[H", "\x1b[2J",
                                                  AutowrapOffSequence, AutowrapOnSequence};

// Every ESC on the terminal begins one of the sequences the program writes.
bool OnlyKnownSequences(std::string_view shown) {
  for (size_t at = shown.find('\x1b'); at != std::string_view::npos;
       at = shown.find('\x1b', at + 1)) {
    std::string_view rest = shown.substr(at);
    bool known = false;
    for (std::string_view sequence : TerminalSequences) known = known || rest.starts_with(sequence);
    if (!known) return false;
  }
  return true;
}

// "^C" CR LF, as the screen shows it: either byte may fill the right column,
// and the cursor then wraps to the next row before what follows.
bool EndsWithBreakMark(std::string_view screen) {
  return screen.ends_with("^C\r\n") || screen.ends_with("^C\r\n\r\n") ||
         screen.ends_with("^\r\nC\r\n");
}

void CheckMessage(const std::string& message, int status) {
  if (status == 0 || status == 255) {
    FUZZ_CHECK(message.empty());
    return;
  }
  FUZZ_CHECK(message.size() == 33);
  char code[4];
  std::snprintf(code, sizeof code, "%03d", status);
  FUZZ_CHECK(message.compare(0, 14, "Runtime error ") == 0);
  FUZZ_CHECK(message.compare(14, 3, code) == 0);
  FUZZ_CHECK(message.compare(17, 4, " at ") == 0);
  FUZZ_CHECK(message[25] == ':');
  for (int i : {21, 22, 23, 24, 26, 27, 28, 29})
    FUZZ_CHECK(std::string_view("0123456789ABCDEF").find(message[i]) != std::string_view::npos);
  FUZZ_CHECK(message.compare(30, 3, "!\r\n") == 0);
}

void PrepareDataFile(int mode, int name, std::string_view bytes) {
  unlink(dataPath.c_str());
  rmdir(dataPath.c_str());
  dataPath = drive + "/" + HostNames[name];
  if (mode == 2) return;
  if (mode == 3) {
    FUZZ_CHECK(mkdir(dataPath.c_str(), 0700) == 0);
    return;
  }
  int fd = open(dataPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()));
  close(fd);
}

// The program never closes its data file; each run here must.
void CloseDataFile() {
  struct stat file;
  if (stat(dataPath.c_str(), &file) != 0) return;
  for (int fd = 3; fd < 256; fd++) {
    struct stat open;
    if (fstat(fd, &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
      close(fd);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LC_ALL", "C.UTF-8", 1);
  char pattern[] = "/tmp/mnk-fuzz-run-XXXXXX";
  drive = mkdtemp(pattern);
  setenv("MNK_DRIVE_C", drive.c_str(), 1);
  dataPath = drive + "/" + HostNames[0];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  int mode = uint8_t(input[0]) & 3;
  size_t keyCount = (uint8_t(input[1]) | uint8_t(input[2]) << 8) % (size - 2);
  std::string_view keys = input.substr(3, keyCount);
  PrepareDataFile(mode, uint8_t(input[0]) >> 2 & 3, input.substr(3 + keyCount));

  ResetFakeHost();
  fakeHost.keys = keys;
  fakeHost.pauseByte = 0xFF;
  int status = -1;
  try {
    RunProgram();
  } catch (const FakeHostExit& end) {
    status = end.status;
  }
  CloseDataFile();
  FUZZ_CHECK(KnownStatus(status));
  FUZZ_CHECK(fakeHost.restored && !fakeHost.autowrapOff && fakeHost.queued == 0);
  CheckMessage(fakeHost.standardOutput, status);
  FUZZ_CHECK(fakeHost.standardError.empty());
  const std::string& shown = fakeHost.shown;
  FUZZ_CHECK(OnlyKnownSequences(shown));
  // Before the closing autowrap-on: the screen's last bytes.
  std::string_view screen(shown.data(), shown.size() - AutowrapOnLength);
  if (status == 255) FUZZ_CHECK(EndsWithBreakMark(screen));
  if (status == 0) FUZZ_CHECK(screen.ends_with("\r\n"));
  return 0;
}
