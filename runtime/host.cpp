// STUB
#include "runtime/host.h"
#include <unistd.h>
bool HostOpenTerminal(TerminalInfo&) { return false; }
void HostWriteTerminal(const char*, size_t) {}
long HostReadTerminal(uint8_t*, size_t, int) { return -1; }
void HostDiscardTerminalInput() {}
void RestoreHost() {}
void HostWriteStandardOutput(const char* bytes, size_t count) { (void)!write(1, bytes, count); }
void HostExit(int status) { _exit(status); }
