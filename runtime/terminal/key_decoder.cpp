#include "runtime/terminal/key_decoder.h"

#include "runtime/terminal/key_codes.h"

using namespace mnk::text;

namespace mnk::terminal {

namespace {

// A UTF-8 lead byte sets how many continuation bytes follow and the range
// of the first one, which excludes overlong forms, surrogates and code
// points above 10FFFF. Returns false for a byte that cannot lead.
bool StartUtf8(KeyDecoder& d, uint8_t byte, bool deliver) {
  d.nextLow = 0x80;
  d.nextHigh = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    d.utf8Remaining = 1;
    d.codePoint = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    d.utf8Remaining = 2;
    d.codePoint = byte & 0x0F;
    if (byte == 0xE0) d.nextLow = 0xA0;
    if (byte == 0xED) d.nextHigh = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    d.utf8Remaining = 3;
    d.codePoint = byte & 0x07;
    if (byte == 0xF0) d.nextLow = 0x90;
    if (byte == 0xF4) d.nextHigh = 0x8F;
  } else {
    return false;
  }
  d.state = KeyState::Utf8;
  d.deliverUtf8 = deliver;
  return true;
}

int Ground(KeyDecoder& d, uint8_t byte) {
  if (byte == d.eraseKey && d.eraseKey != 0) return KeyBackspace;
  if (byte == KeyEsc) {
    d.state = KeyState::Escape;
    d.altPrefix = false;
    return NoKey;
  }
  if (byte < 0x20 || byte == 0x7F) return byte;
  if (!d.charset->utf8) return d.charset->keyFromByte[byte];
  if (byte < 0x80) return byte;
  StartUtf8(d, byte, true);  // a stray continuation or bad lead: nothing
  return NoKey;
}

int Utf8(KeyDecoder& d, uint8_t byte) {
  if (byte < d.nextLow || byte > d.nextHigh) {
    // The character is cut short: it is dropped, and this byte starts over.
    d.state = KeyState::Ground;
    return Ground(d, byte);
  }
  d.codePoint = d.codePoint << 6 | (byte & 0x3F);
  d.nextLow = 0x80;
  d.nextHigh = 0xBF;
  if (--d.utf8Remaining > 0) return NoKey;
  d.state = KeyState::Ground;
  return d.deliverUtf8 ? Cp866FromUnicode(d.codePoint) : NoKey;
}

// The introducers of the strings a terminal sends: OSC, DCS, APC, PM, SOS.
bool StartsString(uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

int Escape(KeyDecoder& d, uint8_t byte) {
  if (StartsString(byte)) {
    d.state = KeyState::String;
  } else if (byte == '[') {
    d.state = KeyState::CsiFirst;
  } else if (byte == 'O') {
    d.state = KeyState::Ss3;
  } else if (byte == KeyEsc) {
    // ESC ESC [ A and the like: Alt with a cursor key. The pair is no lone
    // ESC any more, whatever follows.
    d.altPrefix = true;
  } else if (!(d.charset->utf8 && StartUtf8(d, byte, false))) {
    d.state = KeyState::Ground;  // Alt+key: both bytes dropped
  }
  return NoKey;
}

// A string's body is dropped up to its terminator, BEL or ESC \. CAN and
// SUB abandon it, as terminals do.
int String(KeyDecoder& d, uint8_t byte) {
  constexpr uint8_t Bel = 0x07, Can = 0x18, Sub = 0x1A;
  if (byte == Bel || byte == Can || byte == Sub) d.state = KeyState::Ground;
  if (byte == KeyEsc) d.state = KeyState::StringEscape;
  return NoKey;
}

// ESC \ ends the string; an ESC followed by anything else broke it off and
// begins a sequence of its own.
int StringEscape(KeyDecoder& d, uint8_t byte) {
  if (byte == '\\') {
    d.state = KeyState::Ground;
    return NoKey;
  }
  d.state = KeyState::Escape;
  d.altPrefix = false;
  return Escape(d, byte);
}

int Mouse(KeyDecoder& d) {
  if (--d.mouseRemaining == 0) d.state = KeyState::Ground;
  return NoKey;
}

// Parameter and intermediate bytes continue a sequence, a final byte ends
// it; any other byte means the sequence was broken off, and it starts over.
int Sequence(KeyDecoder& d, uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x3F) return NoKey;
  d.state = KeyState::Ground;
  if (byte >= 0x40 && byte <= 0x7E) return NoKey;
  return Ground(d, byte);
}
}  // namespace

int KeyDecoderFeed(KeyDecoder& d, uint8_t byte) {
  if (d.typedAhead > 0) {
    d.typedAhead--;
    if (byte == '\n' && d.typedAheadEnterIsLineFeed) byte = '\r';
  }
  switch (d.state) {
    case KeyState::Ground: return Ground(d, byte);
    case KeyState::Utf8: return Utf8(d, byte);
    case KeyState::Escape: return Escape(d, byte);
    case KeyState::CsiFirst:
      // The Linux console's function keys: ESC [ [ A to ESC [ [ E.
      if (byte == '[') {
        d.state = KeyState::CsiLinux;
        return NoKey;
      }
      if (byte == 'M') {  // an X10 mouse report: button, column, row
        d.state = KeyState::Mouse;
        d.mouseRemaining = 3;
        return NoKey;
      }
      d.state = KeyState::Csi;
      return Sequence(d, byte);
    case KeyState::CsiLinux:
      d.state = KeyState::Ground;
      return byte >= 0x20 && byte <= 0x7E ? NoKey : Ground(d, byte);
    case KeyState::Csi:
    case KeyState::Ss3:
      // SS3 takes parameters too on some terminals (ESC O 2 P).
      return Sequence(d, byte);
    case KeyState::String: return String(d, byte);
    case KeyState::StringEscape: return StringEscape(d, byte);
    case KeyState::Mouse: return Mouse(d);
  }
  return NoKey;
}

// A string and a mouse report end only by their own bytes, however slowly
// they come. (Alt+] typed by hand opens a string too: the Esc key and any
// other key, Ctrl-G or Ctrl-X get out of it.)
bool KeyDecoderWaitsForPause(const KeyDecoder& d) {
  switch (d.state) {
    case KeyState::Ground:
    case KeyState::Utf8:
    case KeyState::String:
    case KeyState::StringEscape:
    case KeyState::Mouse: return false;
    default: return true;
  }
}

int KeyDecoderPause(KeyDecoder& d) {
  if (!KeyDecoderWaitsForPause(d)) return NoKey;
  bool loneEscape = d.state == KeyState::Escape && !d.altPrefix;
  d.state = KeyState::Ground;
  return loneEscape ? KeyEsc : NoKey;
}

}  // namespace mnk::terminal
