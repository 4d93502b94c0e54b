#include "screen/console_window_terminal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvalist {
namespace {

// What a console window shows, kept apart from the fake that draws into it
// so that a test reads it whatever became of the terminal.
struct Window {
  Window(int rows, int columns)
      : rows(rows), columns(columns), cells(static_cast<std::size_t>(rows * columns), before) {}

  ConsoleCell& at(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
  }
  std::string text(int row, int from, int count) {
    std::string out;
    for (int column = from; column < from + count; ++column) out += static_cast<char>(at(row, column).unit);
    return out;
  }

  // What the window showed before the program took it.
  static constexpr ConsoleCell before{u'#', 0x4E};
  int rows;
  int columns;
  std::vector<ConsoleCell> cells;
  ConsolePlace cursor{1, 1};
  ConsoleCursor look = ConsoleCursor::usual;
  bool held = false;
  bool released = false;
  int bells = 0;
  bool scrolls = true;  // false: the console refuses every scroll, as Wine's may
  int scrolled = 0;
  int writesOutside = 0;
};

class FakeConsoleWindow final : public ConsoleWindow {
 public:
  explicit FakeConsoleWindow(Window& window) : window_(window) {}

  void hold() override { window_.held = true; }
  void release() override {
    window_.released = true;
    window_.look = ConsoleCursor::usual;
  }
  std::optional<ConsoleExtent> extent() override { return ConsoleExtent{window_.rows, window_.columns}; }
  void write(int row, int column, std::span<const ConsoleCell> cells) override {
    if (row < 1 || row > window_.rows || column < 1 ||
        column + static_cast<int>(cells.size()) - 1 > window_.columns) {
      ++window_.writesOutside;
      return;
    }
    for (const ConsoleCell& cell : cells) window_.at(row, column++) = cell;
  }
  bool scroll(int top, int bottom, int columns, int lines, std::uint16_t fill) override {
    if (!window_.scrolls) return false;
    ++window_.scrolled;
    for (int row = top; row <= bottom; ++row) {
      for (int column = 1; column <= columns; ++column) {
        window_.at(row, column) = row + lines <= bottom ? window_.at(row + lines, column) : ConsoleCell{u' ', fill};
      }
    }
    return true;
  }
  void placeCursor(int row, int column) override { window_.cursor = {row, column}; }
  void setCursor(ConsoleCursor cursor) override { window_.look = cursor; }
  void ringBell() override { ++window_.bells; }
  std::optional<ConsolePlace> follow() override { return window_.cursor; }
  bool read(int columns, std::span<ConsoleCell> cells) override {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i] = window_.at(static_cast<int>(i) / columns + 1, static_cast<int>(i) % columns + 1);
    }
    return true;
  }

 private:
  Window& window_;
};

class SteadyPace final : public FramePace {
 public:
  bool frameTimeElapsed() override { return true; }
  void frameShown() override {}
};

// A display in a fake console window of `rows` x `columns`.
struct Screen {
  explicit Screen(int rows = 25, int columns = 80) : window(rows, columns) {}

  // Writes `text` into the display's row `row` from column 1, in `attribute`.
  void put(int row, const std::string& text, std::uint8_t attribute = 7) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      display.setCell(row, static_cast<int>(i) + 1, Cell{text[i], attribute});
    }
  }
  // A line of text at the bottom, the display scrolled up by one first.
  void lineAtTheBottom(const std::string& text) {
    display.scrollUp(1, 25, 1, 7);
    put(25, text);
    display.setCursor(25, static_cast<int>(text.size()) + 1);
  }
  // The window shows the display's rows from `view` on, as far as it
  // reaches, with the PC's attribute bytes but their blink bit (all of the
  // display's cells here are printable ASCII); past the display it shows
  // what it showed before.
  void expectShown(int view = 1) {
    for (int line = 1; line <= window.rows; ++line) {
      for (int column = 1; column <= window.columns; ++column) {
        SCOPED_TRACE("window row " + std::to_string(line) + ", column " + std::to_string(column));
        const int row = view + line - 1;
        if (row > display.height() || column > display.width()) {
          ASSERT_EQ(window.at(line, column), Window::before);
          continue;
        }
        const Cell& cell = display.cell(row, column);
        ASSERT_EQ(window.at(line, column),
                  (ConsoleCell{static_cast<char16_t>(cell.byte), static_cast<std::uint16_t>(cell.attribute & 0x7F)}));
      }
    }
    EXPECT_EQ(window.writesOutside, 0);
  }

  Window window;
  Display display{80, 25};
  SteadyPace pace;
  ConsoleWindowTerminal terminal{std::make_unique<FakeConsoleWindow>(window), pace};
};

TEST(ConsoleWindowTerminal, TheWindowShowsTheDisplayAfterEveryScroll) {
  // A console that moves its cells, and one that refuses, whose rows are
  // then drawn anew.
  for (bool scrolls : {true, false}) {
    SCOPED_TRACE(scrolls ? "the console scrolls" : "the console refuses to scroll");
    Screen s;
    s.window.scrolls = scrolls;
    s.put(1, "Quorvalist v1.0", 15);
    s.put(2, "Blinking", 0x8C);
    s.display.setCursorVisible(false);
    s.terminal.present(s.display);
    EXPECT_TRUE(s.window.held);
    s.expectShown();
    EXPECT_EQ(s.window.look, ConsoleCursor::hidden);

    for (int n = 1; n <= 30; ++n) {
      s.lineAtTheBottom("line " + std::to_string(n));
      // Several scrolls between frames, and a part of the display scrolled
      // by two in another colour.
      if (n % 7 == 0) s.lineAtTheBottom("and " + std::to_string(n));
      if (n % 11 == 0) s.display.scrollUp(5, 20, 2, 0x1F);
      s.terminal.present(s.display);
      SCOPED_TRACE("after line " + std::to_string(n));
      s.expectShown();
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(s.window.scrolled > 0, scrolls);
    // The whole display blanked in one scroll.
    s.display.scrollUp(1, 25, 0, 0x17);
    s.terminal.present(s.display);
    s.expectShown();
    EXPECT_EQ(s.window.text(24, 1, 5), "     ");
  }
}

TEST(ConsoleWindowTerminal, AWindowOfAnotherSizeShowsTheRowsAroundTheCursorAndNoMore) {
  // 40 x 10: the display's rows around the cursor, cut at column 40; 200 x
  // 60: the display in its corner, the rest as it was.
  const struct {
    int rows, columns, cursorRow, view;
  } cases[] = {{10, 40, 15, 6}, {10, 40, 3, 1}, {60, 200, 15, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + ", cursor row " +
                 std::to_string(c.cursorRow));
    Screen s(c.rows, c.columns);
    for (int row = 1; row <= 25; ++row) {
      s.put(row, "row " + std::to_string(row) + std::string(70, static_cast<char>('a' + row % 26)));
    }
    s.display.setCursor(c.cursorRow, 5);
    s.terminal.present(s.display);
    s.expectShown(c.view);
    EXPECT_EQ(s.window.cursor, (ConsolePlace{c.cursorRow - c.view + 1, 5}));
    EXPECT_EQ(s.window.look, ConsoleCursor::usual);

    // Scrolls that reach rows the window does not show are drawn as cells.
    for (int n = 1; n <= 3; ++n) s.lineAtTheBottom("after " + std::to_string(n));
    s.terminal.present(s.display);
    const int view = c.rows < 25 ? 25 - c.rows + 1 : 1;
    s.expectShown(view);
    EXPECT_EQ(s.window.cursor, (ConsolePlace{25 - view + 1, 8}));
    // And so they are while the window stays on the same rows.
    for (int n = 4; n <= 6; ++n) {
      s.lineAtTheBottom("then " + std::to_string(n));
      s.terminal.present(s.display);
      s.expectShown(view);
    }
  }
}

TEST(ConsoleWindowTerminal, TakeBackHoldsWhatTheCommandLeftAndWhereItLeftTheCursor) {
  Screen s;
  s.put(9, " Done!", 10);
  s.display.setCursor(10, 1);
  s.display.setCursorShape(CursorShape::underline);
  s.display.setCursorVisible(false);
  s.terminal.handOver(s.display);
  // The command runs with the cursor shown, in the display's shape.
  EXPECT_EQ(s.window.look, ConsoleCursor::underline);
  EXPECT_EQ(s.window.cursor, (ConsolePlace{10, 1}));

  // The command writes two lines, one with a glyph that code page 437
  // lacks, and leaves its cursor below them.
  const std::u16string said[] = {u"1 file(s) copied.", u"Price: 5\u20AC"};
  for (int line = 0; line < 2; ++line) {
    for (std::size_t i = 0; i < said[line].size(); ++i) {
      s.window.at(10 + line, static_cast<int>(i) + 1) = {said[line][i], 0x07};
    }
  }
  s.window.cursor = {12, 1};
  s.terminal.takeBack(s.display);
  EXPECT_EQ(s.display.cursorRow(), 12);
  EXPECT_EQ(s.display.cursorColumn(), 1);
  EXPECT_EQ(s.window.look, ConsoleCursor::hidden);
  EXPECT_EQ(s.display.cell(10, 1), (Cell{'1', 0x07}));
  EXPECT_EQ(s.display.cell(11, 9), (Cell{'?', 0x07}));

  // The next frame draws the lacking glyph as the display holds it, and
  // leaves the rest of what the command drew.
  s.display.setCursorVisible(true);
  s.terminal.present(s.display);
  s.expectShown();
  EXPECT_EQ(s.window.text(10, 1, 17), "1 file(s) copied.");
  EXPECT_EQ(s.window.text(11, 1, 9), "Price: 5?");
  EXPECT_EQ(s.window.cursor, (ConsolePlace{12, 1}));
  EXPECT_EQ(s.window.look, ConsoleCursor::usual);
}

TEST(ConsoleWindowTerminal, InAWindowShorterThanTheDisplayTheCursorFollowsEveryMoveAfterTheCommand) {
  // A window of 10 rows shows the display's rows 6 to 15 around the cursor.
  Screen s(10, 80);
  s.display.setCursor(15, 1);
  s.display.setCursorVisible(false);
  s.terminal.handOver(s.display);
  EXPECT_EQ(s.window.cursor, (ConsolePlace{10, 1}));

  // The command leaves the cursor on the window's second row: the display's
  // row 7.
  s.window.cursor = {2, 1};
  s.terminal.takeBack(s.display);
  EXPECT_EQ(s.display.cursorRow(), 7);

  // Every later move of the display's cursor moves the window's, also to
  // the window's seventh row (the display's row 12).
  for (const int row : {12, 9, 15, 12}) {
    SCOPED_TRACE("display row " + std::to_string(row));
    s.display.setCursor(row, 1);
    s.terminal.present(s.display);
    EXPECT_EQ(s.window.cursor, (ConsolePlace{row - 5, 1}));
  }
}

TEST(ConsoleWindowTerminal, TheBellRingsOncePerFrameAndTheEndReleasesTheWindow) {
  Screen s;
  s.display.setCursorVisible(false);
  s.terminal.present(s.display);
  s.terminal.ringBell();
  s.terminal.ringBell();
  EXPECT_EQ(s.window.bells, 0);
  s.terminal.present(s.display);
  EXPECT_EQ(s.window.bells, 1);
  s.terminal.present(s.display);
  EXPECT_EQ(s.window.bells, 1);

  s.put(9, " Done!", 10);
  s.display.setCursor(15, 1);
  s.terminal.finish(s.display);
  s.expectShown();
  EXPECT_TRUE(s.window.released);
  EXPECT_EQ(s.window.look, ConsoleCursor::usual);
  EXPECT_EQ(s.window.cursor, (ConsolePlace{15, 1}));
  // Nothing is drawn after the end.
  s.put(1, "late");
  s.terminal.present(s.display);
  EXPECT_EQ(s.window.text(1, 1, 4), "    ");
}

}  // namespace
}  // namespace quorvalist
