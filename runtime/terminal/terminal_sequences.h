// Every escape sequence the program writes to the terminal. Nothing else it
// writes contains ESC: the glyphs of the 256 bytes (charset.h) are
// printable characters, and the byte rules (screen.h) write only BEL, BS,
// CR and LF of the control characters.
#pragma once
#include <cstddef>

namespace mnk::terminal {

// Clearing the window (ScreenClear): the default colours, since erasing
// fills with the current background; the cursor home; the whole window
// erased.
inline constexpr char ClearWindowSequence[] = "\x1b[m\x1b[H\x1b[2J";

// The terminal's own margin behaviour left out while the program keeps its
// cursor, and back on at the end (the host layer writes these).
inline constexpr char AutowrapOffSequence[] = "\x1b[?7l";
inline constexpr size_t AutowrapOffLength = sizeof AutowrapOffSequence - 1;
inline constexpr char AutowrapOnSequence[] = "\x1b[?7h";
inline constexpr size_t AutowrapOnLength = sizeof AutowrapOnSequence - 1;

}  // namespace mnk::terminal
