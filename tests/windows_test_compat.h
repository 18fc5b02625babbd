// Put in front of the unit tests' files in the Windows build: the few
// POSIX calls of their fixtures, on the C run-time library's.
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>

inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// The X's at the end of the pattern become a number not taken yet.
inline char* mkdtemp(char* pattern) {
  static unsigned counter = 0;
  size_t length = std::strlen(pattern), xs = 0;
  while (xs < length && pattern[length - 1 - xs] == 'X') xs++;
  for (int attempt = 0; attempt < 10000; attempt++) {
    unsigned value = unsigned(_getpid()) * 7919u + counter++;
    for (size_t i = 0; i < xs; i++, value /= 36)
      pattern[length - 1 - i] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
    if (_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
#endif
