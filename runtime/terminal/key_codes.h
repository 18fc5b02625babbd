// The key codes of the control keys that mean something to the console:
// the key decoder delivers them, the line editor acts on them. Every other
// key code is a code page 866 byte: 20-FF are typed, the rest ignored.
#pragma once
#include <cstdint>

namespace mnk::terminal {

enum KeyCode : uint8_t {
  KeyCtrlA = 0x01,      // removes the whole line
  KeyCtrlD = 0x04,      // one recall step
  KeyCtrlF = 0x06,      // recall steps until one stops
  KeyBackspace = 0x08,  // also Ctrl-H and the terminal's erase key
  KeyEnter = 0x0D,      // also Ctrl-M
  KeyCtrlS = 0x13,      // removes the last character, as Backspace
  KeyEsc = 0x1B,        // a lone Esc: removes the whole line
};

}  // namespace mnk::terminal
