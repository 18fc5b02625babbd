// STUB
#include "runtime/parse_number.h"
std::optional<int32_t> ParseInteger(std::string_view) { return std::nullopt; }
