// The console and the host replaced by memory, for the fuzz targets: the
// keys come from a byte string through the real line editor, the screen's
// bytes are collected, and the end of a run throws RunEnd.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct RunEnd {
  int status;
};

struct MemoryConsole {
  std::string_view keys;     // key codes still to be typed; 03 is Ctrl-Break
  std::string screen;        // every byte the console output stream handed over
  std::string standardOutput;
  bool started = false;
  bool inputClosed = false;
  bool hostRestored = false;
};

extern MemoryConsole memoryConsole;

// A fresh console with these keys typed ahead; the end hooks throw RunEnd.
void ResetMemoryConsole(std::string_view keys);
