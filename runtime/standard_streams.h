// The process's standard streams, kept in their places for the whole run.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, before
// the program opens anything else: otherwise the terminal or the data file
// would take a free low number, and a closed standard output would receive
// the error line on the terminal. Writing it into /dev/null is what a closed
// standard output means: the line is dropped, the status is the code.
void KeepStandardStreamsOpen();
