#include "runtime/terminal/host.h"

namespace {
const Host* current = nullptr;
}  // namespace

void UseHost(const Host& host) { current = &host; }

const Host& CurrentHost() { return *current; }
