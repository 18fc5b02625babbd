#include "runtime/arithmetic.h"
int main() { InitArithmetic(); return 0; }
