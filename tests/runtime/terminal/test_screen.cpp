#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/terminal/charset.h"
#include "runtime/terminal/screen.h"

using namespace mnk::terminal;

namespace {
// A small terminal as the host leaves it: autowrap off, output not
// post-processed (LF only moves down). It understands just what the screen
// may send; anything else fails the test.
struct TerminalModel {
  int columns, rows, column = 0, row = 0, beeps = 0;
  std::vector<std::vector<std::string>> cells;

  TerminalModel(int c, int r) : columns(c), rows(r) { Erase(); }
  void Erase() { cells.assign(rows, std::vector<std::string>(columns, " ")); }
  void Down() {
    if (row < rows - 1) {
      row++;
      return;
    }
    cells.erase(cells.begin());
    cells.emplace_back(columns, " ");
  }
  void Apply(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }
  size_t Step(const std::string& b, size_t i) {
    for (const char* sequence : {"\x1b[m", "\x1b[H", "\x1b[2J"}) {
      if (b.compare(i, std::strlen(sequence), sequence) != 0) continue;
      if (sequence[2] == 'H') column = row = 0;
      if (sequence[2] == '2') Erase();
      return i + std::strlen(sequence);
    }
    switch (b[i]) {
      case '\a': beeps++; return i + 1;
      case '\b':
        if (column > 0) column--;
        return i + 1;
      case '\r': column = 0; return i + 1;
      case '\n': Down(); return i + 1;
    }
    EXPECT_GE(static_cast<unsigned char>(b[i]), 0x20) << "control byte sent at " << i;
    size_t length = 1;  // one UTF-8 character
    while (i + length < b.size() && (b[i + length] & 0xC0) == 0x80) length++;
    cells[row][column] = b.substr(i, length);
    if (column < columns - 1) column++;  // autowrap off: the last cell stays
    return i + length;
  }
  std::string Row(int r) const {
    std::string text;
    for (const auto& cell : cells[r]) text += cell;
    return text;
  }
};

const TerminalCharset& Utf8Charset() {
  static TerminalCharset charset = [] {
    TerminalCharset c;
    BuildTerminalCharset("UTF-8", c);
    return c;
  }();
  return charset;
}

// The terminal bytes of one ScreenWrite call.
std::string Written(Screen& screen, const std::string& bytes) {
  std::vector<char> room(bytes.size() * ScreenBytesPerByte);
  size_t n = ScreenWrite(screen, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                         room.data());
  return std::string(room.data(), n);
}

// A screen and the terminal it draws on, side by side.
struct ScreenTest : testing::Test {
  Screen screen;
  TerminalModel terminal{10, 4};
  std::string out;

  void SetUp() override {
    screen.columns = 10;
    screen.rows = 4;
    screen.charset = &Utf8Charset();
  }
  void Write(const std::string& bytes) {
    out = Written(screen, bytes);
    terminal.Apply(out);
    ASSERT_EQ(terminal.column, screen.column)
        << "cursors part after " << testing::PrintToString(bytes);
    ASSERT_EQ(terminal.row, screen.row) << "cursors part after " << testing::PrintToString(bytes);
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> rows;
    for (int r = 0; r < terminal.rows; r++) rows.push_back(terminal.Row(r));
    return rows;
  }
};

using Rows = std::vector<std::string>;  // what the terminal shows, row by row
}  // namespace

TEST_F(ScreenTest, AFullRowPutsTheCursorOnTheNextRow) {
  Write("0123456789");
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 1);
  Write("\r\nab");
  EXPECT_EQ(Shown(), (Rows{"0123456789", "          ", "ab        ", "          "}));
}

TEST_F(ScreenTest, BackspaceStopsAtTheLeftColumnAndErasesNothing) {
  Write("abc\b\b\b\bX");
  EXPECT_EQ(terminal.Row(0), "Xbc       ");
  Write("\r\n0123456789AB\b\b\b\b\b");  // wrapped: the row above stays
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\b'), 2);  // some terminals would go up
  EXPECT_EQ(Shown(), (Rows{"Xbc       ", "0123456789", "AB        ", "          "}));
}

// The line editor's echo of removals on a line that wrapped: the row
// above keeps its characters once the cursor is at the left edge.
TEST_F(ScreenTest, RubbingOutAWrappedLineStopsAtTheLeftEdge) {
  Write("0123456789AB");
  for (int i = 0; i < 5; i++) Write("\b \b");
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(Shown(), (Rows{"0123456789", "          ", "          ", "          "}));
}

TEST_F(ScreenTest, TheBottomRowScrollsOnLineFeedAndOnWrap) {
  Write("a\r\nb\r\nc\r\nd\r\ne");
  EXPECT_EQ(Shown(), (Rows{"b         ", "c         ", "d         ", "e         "}));
  Write("\rEEEEEEEEEE");  // filling the bottom row scrolls at once
  EXPECT_EQ(screen.row, 3);
  EXPECT_EQ(Shown(), (Rows{"c         ", "d         ", "EEEEEEEEEE", "          "}));
  Write("\n\nx\nx");  // LF alone keeps the column
  EXPECT_EQ(Shown(), (Rows{"          ", "          ", "x         ", " x        "}));
}

TEST_F(ScreenTest, LineFeedKeepsTheColumn) {
  Write("ab\ncd");
  EXPECT_EQ(Shown(), (Rows{"ab        ", "  cd      ", "          ", "          "}));
}

TEST_F(ScreenTest, ControlBytesAreShownAsPictures) {
  Write(std::string("\x09\x0C\x1A\x1B\x7F\x00\xFF|", 8));
  EXPECT_EQ(terminal.Row(0), "○♀→←⌂  |  ");
  EXPECT_EQ(out, "○♀→←⌂  |");
}

TEST_F(ScreenTest, BellSoundsWithoutMoving) {
  Write("a\ab");
  EXPECT_EQ(terminal.beeps, 1);
  EXPECT_EQ(terminal.Row(0), "ab        ");
}

TEST_F(ScreenTest, CyrillicGoesOutAsUtf8) {
  Write("\x8C\x8D\x8A \xAF\xE0\xA8\xAC\xA5\xE0");  // МНК пример
  EXPECT_EQ(out, "МНК пример\r\n");                // ten cells: the row is full
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 1);
}

TEST_F(ScreenTest, ClearingBlanksTheWindowAndHomes) {
  Write("abc\r\ndef");
  char room[ScreenClearBytes];
  out.assign(room, ScreenClear(screen, room));
  terminal.Apply(out);
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(screen.row, 0);
  EXPECT_EQ(terminal.column, 0);
  EXPECT_EQ(terminal.row, 0);
  EXPECT_EQ(Shown(), (Rows(4, "          ")));
}

// Any mix of bytes keeps the program's cursor where the terminal's is.
TEST_F(ScreenTest, CursorsNeverPart) {
  std::mt19937 random(866);
  const std::string frequent = "\r\n\b\b\b\a";
  for (int round = 0; round < 2000; round++) {
    std::string bytes;
    for (int i = random() % 30; i > 0; i--)
      bytes += random() % 3 == 0 ? frequent[random() % frequent.size()] : char(random() % 256);
    Write(bytes);
    if (HasFatalFailure()) return;
  }
}

// Runs of plain ASCII are copied whole; byte by byte, with that shortcut
// off, every byte must come out the same, in every column and across the
// wrap, whatever bytes break the runs.
TEST(ScreenPlainRuns, GiveTheBytesOfTheByteRules) {
  std::mt19937 random(1251);
  const std::string breakers = "\r\n\b\a\x7F\x1F\xE0\x8C";
  for (int columns : {1, 2, 3, 10, 80}) {
    Screen fast, slow;
    fast.columns = slow.columns = columns;
    fast.rows = slow.rows = 5;
    fast.charset = slow.charset = &Utf8Charset();
    slow.plainChecked = slow.charset;  // the shortcut off
    slow.plainAscii = false;
    for (int round = 0; round < 3000; round++) {
      std::string bytes;
      for (int i = random() % 200; i > 0; i--)
        bytes +=
            random() % 8 == 0 ? breakers[random() % breakers.size()] : char(0x20 + random() % 0x5F);
      std::string expected;
      for (char byte : bytes) expected += Written(slow, std::string(1, byte));
      ASSERT_EQ(Written(fast, bytes), expected)
          << columns << " columns: " << testing::PrintToString(bytes);
      ASSERT_EQ(fast.column, slow.column);
      ASSERT_EQ(fast.row, slow.row);
    }
    EXPECT_TRUE(fast.plainAscii);
  }
}

// A character set that does not show ASCII as itself (a glyph the set
// lacks is "?") gets no shortcut.
TEST(ScreenPlainRuns, OnlyWhereTheCharsetShowsAsciiAsItself) {
  TerminalCharset odd = Utf8Charset();
  odd.glyph['a'][0] = '?';
  Screen screen;
  screen.charset = &odd;
  EXPECT_EQ(Written(screen, "banana"), "b?n?n?");
  EXPECT_FALSE(screen.plainAscii);
}

namespace {
std::string WrittenByRules(Screen& screen, const std::string& bytes) {
  std::vector<char> room(bytes.size() * ScreenBytesPerByte);
  size_t n = ScreenWriteByRules(screen, reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size(), room.data());
  return std::string(room.data(), n);
}

// A plain row (printable ASCII short of the right column, then CR LF) is
// copied as it is; the byte rules decide everything else. Rows around the
// right column and in the bottom row, spoilt by one byte, or without their
// CR or LF, come out as the byte rules give them, and so does the cursor.
TEST(ScreenPlainRows, GiveTheBytesOfTheByteRules) {
  std::mt19937 random(2211);
  const std::string spoilers = "\r\n\b\a\t\x7F\x1F\xE0\x8C";
  for (int columns : {1, 2, 3, 10, 22, 23, 80}) {
    Screen fast, rules;
    fast.columns = rules.columns = columns;
    fast.rows = rules.rows = 3;
    fast.charset = rules.charset = &Utf8Charset();
    for (int round = 0; round < 4000; round++) {
      int room = columns - fast.column;
      std::string row;
      for (int i = std::max(0, room - 3 + int(random() % 6)); i > 0; i--)
        row += char(0x20 + random() % 0x5F);
      switch (random() % 6) {
        case 0:
          if (!row.empty()) row[random() % row.size()] = spoilers[random() % spoilers.size()];
          break;
        case 1: row += "\n"; break;
        case 2: row += "\r"; break;
        default: row += "\r\n"; break;
      }
      ASSERT_EQ(Written(fast, row), WrittenByRules(rules, row))
          << columns << " columns, at " << rules.column << ": " << testing::PrintToString(row);
      ASSERT_EQ(fast.column, rules.column);
      ASSERT_EQ(fast.row, rules.row);
    }
  }
}

// A line known to be printable ASCII before its CR LF (a table's row) is
// not looked at byte by byte, yet gives what the byte rules give: short of
// the right column or past it, at any column, in the bottom row, on a
// terminal and on a screen of rows (the same rows handed over, the same
// way). Lines without the CR LF, or with a CR alone, move the cursor in
// between.
TEST(ScreenPlainLines, GiveTheBytesOfTheByteRules) {
  static std::vector<std::pair<std::string, RowKind>> handed[2];
  static int taker = 0;
  auto take = [](const uint8_t* cells, size_t count, RowKind kind) {
    handed[taker].emplace_back(std::string(reinterpret_cast<const char*>(cells), count), kind);
  };
  std::mt19937 random(2212);
  for (int columns : {1, 2, 10, 22, 80}) {
    Screen fast, rules, fastRows, rows;
    fast.columns = rules.columns = columns;
    fastRows.columns = rows.columns = RowScreenColumns;
    fast.rows = rules.rows = fastRows.rows = rows.rows = 3;
    fast.charset = rules.charset = fastRows.charset = rows.charset = &Utf8Charset();
    fastRows.takeRow = rows.takeRow = take;
    ScreenClearRows(fastRows);
    ScreenClearRows(rows);
    handed[0].clear();
    handed[1].clear();
    for (int round = 0; round < 3000; round++) {
      int room = (random() % 2 ? columns : RowScreenColumns) - fast.column;
      std::string line;
      for (int i = std::max(0, room - 3 + int(random() % 6)); i > 0; i--)
        line += char(0x20 + random() % 0x5F);
      line += random() % 4 ? "\r\n" : random() % 2 ? "\r" : "";
      std::vector<char> room1(line.size() * ScreenBytesPerByte + 1);
      auto bytes = reinterpret_cast<const uint8_t*>(line.data());
      std::string plain(room1.data(), ScreenWritePlainLine(fast, bytes, line.size(), room1.data()));
      ASSERT_EQ(plain, WrittenByRules(rules, line))
          << columns << " columns, at " << rules.column << ": " << testing::PrintToString(line);
      ASSERT_EQ(fast.column, rules.column);
      ASSERT_EQ(fast.row, rules.row);
      taker = 0;
      ScreenWritePlainLineRows(fastRows, bytes, line.size());
      taker = 1;
      ScreenWriteRows(rows, bytes, line.size());
      ASSERT_EQ(handed[0], handed[1]) << testing::PrintToString(line);
      ASSERT_EQ(fastRows.column, rows.column);
    }
  }
}
}  // namespace

// A screen of rows (a batch run) and a terminal's screen apply one set of
// rules: the rows handed over, as the terminal's glyphs, are the rows a
// line printer reading the terminal's bytes would print, each as its LF
// comes, and the cursor's row at the end; the cursors agree throughout.
TEST(ScreenRows, AreTheTerminalsRowsAsTheCursorLeavesThem) {
  struct LinePrinter {
    std::vector<std::string> cells = std::vector<std::string>(RowScreenColumns, " ");
    int column = 0;
    std::vector<std::string> rows;
    void Apply(const std::string& b) {
      for (size_t i = 0; i < b.size();) {
        switch (b[i]) {
          case '\a': i++; continue;
          case '\b':
            column = std::max(0, column - 1);
            i++;
            continue;
          case '\r':
            column = 0;
            i++;
            continue;
          case '\n':
            rows.push_back(Row());
            cells.assign(RowScreenColumns, " ");
            i++;
            continue;
        }
        size_t length = 1;
        while (i + length < b.size() && (b[i + length] & 0xC0) == 0x80) length++;
        cells[column] = b.substr(i, length);
        column = std::min(column + 1, RowScreenColumns - 1);
        i += length;
      }
    }
    std::string Row() const {
      std::string text;
      for (const auto& cell : cells) text += cell;
      return text.erase(text.find_last_not_of(' ') + 1);
    }
  };
  static std::vector<std::string> handed;
  auto take = [](const uint8_t* cells, size_t count, RowKind) {
    std::string text;
    for (size_t i = 0; i < count; i++)
      text.append(Utf8Charset().glyph[cells[i]], Utf8Charset().glyphLength[cells[i]]);
    handed.push_back(text.erase(text.find_last_not_of(' ') + 1));
  };
  std::mt19937 random(1989);
  const std::string frequent = "\r\n\b\a  ";
  handed.clear();
  Screen terminal, rows;
  terminal.columns = rows.columns = RowScreenColumns;
  terminal.charset = rows.charset = &Utf8Charset();
  rows.takeRow = take;
  ScreenClearRows(rows);
  LinePrinter printer;
  for (int round = 0; round < 3000; round++) {
    std::string bytes;
    if (random() % 3 == 0) {  // a plain row, the usual update
      for (int i = random() % 90; i > 0; i--) bytes += char(0x20 + random() % 0x5F);
      bytes += "\r\n";
    } else {
      for (int i = random() % 40; i > 0; i--)
        bytes += random() % 3 == 0 ? frequent[random() % frequent.size()] : char(random() % 256);
    }
    printer.Apply(Written(terminal, bytes));
    ScreenWriteRows(rows, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(handed, printer.rows) << "round " << round;
    ASSERT_EQ(rows.column, terminal.column);
  }
  ScreenFinishRows(rows);
  printer.rows.push_back(printer.Row());
  EXPECT_EQ(handed, printer.rows);
}

// A signal's end writes the cursor's row from the cells unless the host
// is taking one: a row counts as left only once its cells are the next
// row's, whether it went out as it was (a plain row) or cell by cell (a
// wrap, a control byte). Only a plain row is handed as plain, which the
// host may copy as it is.
TEST(ScreenOfRows, ARowCountsAsLeftOnceItsCellsAreCleared) {
  static Screen rows;
  static std::vector<unsigned> countedWhileTaken;
  static std::vector<RowKind> kinds;
  auto take = [](const uint8_t*, size_t, RowKind kind) {
    countedWhileTaken.push_back(unsigned(rows.rowsLeft));
    kinds.push_back(kind);
  };
  rows = Screen{};
  rows.charset = &Utf8Charset();
  rows.takeRow = take;
  ScreenClearRows(rows);
  const std::string cases[] = {"plain\r\n", "\x01 by the rules\r\n", std::string(85, 'w'), "\n"};
  unsigned left = 0;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    countedWhileTaken.clear();
    kinds.clear();
    ScreenWriteRows(rows, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(countedWhileTaken, std::vector<unsigned>{left});
    EXPECT_EQ(unsigned(rows.rowsLeft), ++left);
    EXPECT_EQ(rows.rowEnd, bytes.size() == 85 ? 5 : 0);
    EXPECT_EQ(kinds, std::vector<RowKind>{bytes == cases[0] ? RowKind::Plain : RowKind::Cells});
  }
}
