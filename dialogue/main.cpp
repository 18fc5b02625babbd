#include "dialogue/driver.h"

int main() { RunProgram(); }
