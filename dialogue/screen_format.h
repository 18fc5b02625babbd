// The layout of the numbers the dialogue prints: each coefficient, and a
// table row's x and P(x), right-aligned in a column of ColumnWidth
// positions with ColumnDecimals decimals, no separator between columns.
// The table file shows the same texts without their leading blanks.
#pragma once
#include <cstdint>

namespace mnk::dialogue {

constexpr int16_t ColumnWidth = 10;
constexpr int16_t ColumnDecimals = 4;

}  // namespace mnk::dialogue
