// Put in front of every file of the Windows build, for what mingw-w64's
// headers leave out that the libraries name: std::timespec (its <time.h>
// has the structure) and EDQUOT (no Windows call gives it: a number no
// other errno has).
#pragma once
#include <errno.h>
#include <time.h>

#ifndef EDQUOT
#define EDQUOT 10069
#endif

#ifdef __cplusplus
namespace std {
using ::timespec;
}
#endif
