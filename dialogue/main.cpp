#include "dialogue/command_line.h"
#include "dialogue/driver.h"

int main(int argc, char** argv) { RunProgram(ParseCommandLine(argc, argv)); }
