// The process on Windows (process.h): the standard streams kept open and
// binary, so that no byte of theirs is translated, and the start at wmain.
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include "runtime/host/process.h"

int main(int argc, char** argv);  // the program's (dialogue/main.cpp)

namespace mnk::host {

// A stream the parent did not give (a GUI's child, a closed handle) is
// NUL: the program's own files never take its number.
bool KeepStandardStreamsOpen() {
  bool outputClosed = false;
  for (int fd = 0; fd <= 2; fd++) {
    intptr_t handle = _get_osfhandle(fd);
    if (handle == -1 || handle == -2) {
      if (fd == 1) outputClosed = true;
      int opened = _wopen(L"NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
      if (opened >= 0 && opened != fd) {
        _dup2(opened, fd);
        _close(opened);
      }
    }
    _setmode(fd, _O_BINARY);
  }
  return outputClosed;
}

// The program's start on Windows (linked with -municode): the command
// line in UTF-8, as the program reads every name, for main. The narrow
// arguments the C run-time library would give are in the ANSI code page,
// which has no room for most names (данные.txt).
extern "C" int wmain(int argc, wchar_t** wide) {
  char** arguments = new char*[size_t(argc) + 1]();  // kept while the program runs
  for (int i = 0; i < argc; i++) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    arguments[i] = new char[size_t(bytes > 0 ? bytes : 1)]();
    if (bytes > 0)
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arguments[i], bytes, nullptr, nullptr);
  }
  return main(argc, arguments);
}

}  // namespace mnk::host
