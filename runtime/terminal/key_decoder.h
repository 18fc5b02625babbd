// Terminal bytes to key codes.
//
// Fed one byte at a time, in the order the terminal sent them; the state
// carries over between calls, so a sequence split across reads decodes the
// same. Each byte delivers at most one key code (code page 866, 0-255):
//   - the terminal's erase key and Ctrl-H deliver Backspace, 08;
//   - a typed character delivers its code page 866 byte, or nothing when
//     the code page lacks it (malformed UTF-8 delivers nothing either);
//   - escape sequences deliver nothing and are dropped whole: CSI (ESC [ ...
//     final byte, and the Linux console's ESC [ [ x), SS3 (ESC O x), and ESC
//     followed at once by any other byte (Alt+key; with UTF-8 the whole
//     character);
//   - so are the strings a terminal sends unasked or in reply (OSC ESC ],
//     DCS ESC P, APC ESC _, PM ESC ^, SOS ESC X, each up to its BEL or
//     ESC \; CAN or SUB abandons one) and X10 mouse reports (ESC [ M and
//     three bytes of any value); no pause ends them, so a reply split
//     across reads is dropped whole all the same;
//   - a lone ESC is told from the start of a sequence only by a pause: the
//     decoder then says it waits for one, and KeyDecoderPause delivers 1B;
//   - every other byte below 20 delivers itself (Tab, Ctrl-C, CR, LF, ...):
//     the line editor decides what to ignore;
//   - in the lines typed before start-up, an LF that the old settings made
//     of Enter delivers CR again.
#pragma once
#include <cstdint>

#include "runtime/terminal/charset.h"

namespace mnk::terminal {

constexpr int NoKey = -1;

enum class KeyState : uint8_t {
  Ground,
  Utf8,
  Escape,
  CsiFirst,
  Csi,
  CsiLinux,
  Ss3,
  String,        // the body of an OSC, DCS, APC, PM or SOS string
  StringEscape,  // an ESC in a string: ESC \ ends it, anything else breaks it off
  Mouse,         // the bytes of an X10 mouse report
};

struct KeyDecoder {
  // Set by the caller before the first byte.
  const TerminalCharset* charset = nullptr;  // UTF-8 or a single-byte set
  uint8_t eraseKey = 0x7F;                   // VERASE; 0 when disabled
  // The first bytes, typed before start-up, went through the terminal's
  // previous settings, which usually turn Enter's CR into LF: there an LF
  // is Enter (a Ctrl-J typed then cannot be told from it).
  long typedAhead = 0;
  bool typedAheadEnterIsLineFeed = false;
  // The decoding state.
  KeyState state = KeyState::Ground;
  bool altPrefix = false;    // Escape: an ESC came right after an ESC
  bool deliverUtf8 = false;  // Utf8: false while an Alt+character is dropped
  int utf8Remaining = 0;     // Utf8: continuation bytes still to come
  int mouseRemaining = 0;    // Mouse: report bytes still to come
  char32_t codePoint = 0;
  uint8_t nextLow = 0x80, nextHigh = 0xBF;  // Utf8: the next byte's range
};

// Takes one byte from the terminal; returns a key code or NoKey.
int KeyDecoderFeed(KeyDecoder& decoder, uint8_t byte);

// Whether the bytes so far may be a lone ESC or a sequence cut short by a
// pause (Alt+[ or Alt+O typed by hand): the host then waits only about
// 50 ms for the next byte and calls KeyDecoderPause when none came.
bool KeyDecoderWaitsForPause(const KeyDecoder& decoder);

// No byte came within the pause: a lone ESC delivers 1B; an unfinished
// sequence is dropped. Anything else is left as it is; returns NoKey then.
int KeyDecoderPause(KeyDecoder& decoder);

}  // namespace mnk::terminal
