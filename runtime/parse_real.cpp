// STUB
#include "runtime/parse_number.h"
std::optional<Ext> ParseReal(std::string_view) { return std::nullopt; }
