// The console's line editor: the editing logic of ReadConsoleLine, fed one
// key code at a time. The caller reads the keys (and tests Ctrl-Break before
// handing one over), writes the echo through the screen's byte rules, and
// buffers the finished line in ConsoleInput.
//
//   20-FF      stored at the line's end if it holds fewer than 126
//              characters (else ignored); echoed
//   08, 13     the last character is removed; echo BS blank BS
//   1B, 01     all characters are removed, last first; BS blank BS each
//   04         one recall step; 06 recall steps until one stops
//   0D         the line ends: CR LF is stored after it and echoed
//   other < 20 ignored, nothing echoed
//
// Removing only moves the line's end back, so removed characters stay in
// the stored text, and the recall keys bring them back: a recall step takes
// the stored character at the line's end if the end is below the recall
// limit and the character is 20 or above. The limit starts at the previous
// line's length with its CR LF (0 at start and after a discard) and rises
// whenever typing makes the line longer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace mnk::terminal {

constexpr int ConsoleLineLimit = 126;

struct LineEditor {
  uint8_t stored[ConsoleLineLimit + 2] = {};  // the line, then earlier lines' rest
  int end = 0;                                // the line's end: characters typed so far
  int recallLimit = 0;                        // below it stored characters can be recalled
  int nextRecallLimit = 0;                    // the finished line's length, for the next line
  size_t lineLength = 0;                      // after Enter: the line with its CR LF
};

// A new line begins, empty, at the start of the stored text.
void LineEditorStart(LineEditor& editor);

// Acts on one key code, appending its echo to `echo`. Returns true when the
// key was Enter: the line is then stored[0 .. lineLength), CR LF included,
// and stays valid until the next LineEditorStart.
bool LineEditorKey(LineEditor& editor, uint8_t key, std::string& echo);

// The typed-ahead text was discarded: the next line has nothing to recall.
void LineEditorForgetRecall(LineEditor& editor);

}  // namespace mnk::terminal
