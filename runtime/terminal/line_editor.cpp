#include "runtime/terminal/line_editor.h"

#include "runtime/terminal/key_codes.h"

namespace mnk::terminal {

namespace {
void Type(LineEditor& e, uint8_t key, std::string& echo) {
  if (e.end >= ConsoleLineLimit) return;  // a full line is not signalled
  e.stored[e.end++] = key;
  if (e.end > e.recallLimit) e.recallLimit = e.end;
  echo += char(key);
}

void RemoveLast(LineEditor& e, std::string& echo) {
  if (e.end == 0) return;
  e.end--;
  echo += "\b \b";
}

// Zero bytes, CR and LF stop a recall, and every stored position from 126
// on holds one of them; the limit check is kept all the same.
bool RecallStep(LineEditor& e, std::string& echo) {
  if (e.end >= e.recallLimit || e.end >= ConsoleLineLimit || e.stored[e.end] < 0x20) return false;
  echo += char(e.stored[e.end++]);
  return true;
}

void EndLine(LineEditor& e, std::string& echo) {
  e.stored[e.end] = '\r';
  e.stored[e.end + 1] = '\n';
  e.lineLength = size_t(e.end) + 2;
  e.nextRecallLimit = e.end + 2;
  echo += "\r\n";
}
}  // namespace

void LineEditorStart(LineEditor& e) {
  e.end = 0;
  e.recallLimit = e.nextRecallLimit;
  e.lineLength = 0;
}

bool LineEditorKey(LineEditor& e, uint8_t key, std::string& echo) {
  if (key >= 0x20) {
    Type(e, key, echo);
    return false;
  }
  switch (key) {
    case KeyBackspace:
    case KeyCtrlS: RemoveLast(e, echo); break;
    case KeyEsc:
    case KeyCtrlA:
      while (e.end > 0) RemoveLast(e, echo);
      break;
    case KeyCtrlD: RecallStep(e, echo); break;
    case KeyCtrlF:
      while (RecallStep(e, echo)) {
      }
      break;
    case KeyEnter: EndLine(e, echo); return true;
  }
  return false;
}

void LineEditorForgetRecall(LineEditor& e) { e.nextRecallLimit = 0; }

}  // namespace mnk::terminal
