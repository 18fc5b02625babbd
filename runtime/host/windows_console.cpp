// The console host on Windows. Not yet the program's own console: a run
// without --batch ends as one without a controlling terminal does.
#include <cerrno>

#include "runtime/host/process.h"
#include "runtime/host/signals.h"
#include "runtime/terminal/host.h"

using namespace mnk::terminal;

namespace mnk::host {

namespace {
bool OpenConsole(TerminalInfo& info, const TerminalCharset&) {
  info.failure = TerminalFailure::Terminal;
  info.openError = ENXIO;
  return false;
}

void Nothing() {}
long NoKeys(uint8_t*, size_t, int) { return HostGone; }
}  // namespace

const Host TerminalHost = {
    StartProcess,
    WriteBlockAtEnd,
    WriteStandardOutput,
    WriteStandardError,
    ExitProcess,
    OpenConsole,
    nullptr,
    nullptr,
    nullptr,
    Nothing,
    NoKeys,
    Nothing,
    Nothing,
    nullptr,
};

}  // namespace mnk::host
