/*
 * Tests two text screens, one that draws on an 80 x 25 display and one that sends written text to
 * a fake standard output. A test builds a fresh fixture, moves the cursor or colour, writes
 * through the screen, and then reads back display cells, the cursor or the captured bytes. Both
 * fixtures share one base, which owns the host, display and output that the screens refer to. The
 * tests rest on one layout: rows 1 to 24 scroll and row 25 stays put. A full row leaves the cursor
 * at column 81, so that the wrap waits for the next byte.
 */
#include "screen/text_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/run_error.hpp"
#include "screen/display_screen.hpp"
#include "screen/redirected_screen.hpp"
#include "support/failure_of.hpp"
#include "support/fake_host.hpp"

namespace quorvalist {
namespace {

// An 80 x 25 display and a fake standard output, for a text screen on them.
struct ScreenBase {
  // Reads the bytes from the display's cells rather than through the screen, and leaves out the
  // attributes, which tests check cell by cell.
  std::string row(int number) const {
    std::string text;
    for (int column = 1; column <= display.width(); ++column) {
      text += display.cell(number, column).byte;
    }
    return text;
  }
  // Flushes first, so that bytes still held in `output` are in the fake stream when it is read.
  std::string written() {
    output.flush();
    return host.streams.output;
  }

  // The order of these members matters: `output` is built on `host.streams`, so `host` must come
  // before it. The derived fixtures add their screen after this base, so the screen is constructed
  // last and destroyed first.
  testing::FakeHost host;
  Display display{80, 25};
  StandardOutput output{host.streams};
};

// The display's screen with no terminal.
struct Screen : ScreenBase {
  std::pair<int, int> cursor() const { return {screen.cursorRow(), screen.cursorColumn()}; }
  DisplayScreen screen{display, output, nullptr};
};

// The screen of a redirected standard output: written text goes to the fake
// standard output instead.
struct Redirected : ScreenBase {
  RedirectedScreen screen{display, output};
};

// `text` must be at most 80 bytes: the subtraction is unsigned, so a longer one would wrap to a
// huge count and make the string constructor throw.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

using testing::failureOf;

// The fit rule in numbers: 21 bytes at column 60 end at 60 + 21 - 1 = 80 and stay, while 30 would
// end at 89 and so start on the next row. From column 1 there is no line end first, however long
// the text: 256 bytes fill rows 3 to 5 and put 16 on row 6, so the closing line end gives row 7.
// From column 2 the same text starts on row 4 and everything lands one row lower.
TEST(TextScreenLines, WrapAndLineEnd) {
  const struct {
    const char* what;
    int column;         // where the text starts on row 3
    std::string text;
    bool fit;           // writeText (true) or writeChars (false)
    int firstRow;       // where the first byte landed
    int firstColumn;
    std::pair<int, int> afterEndLine;
  } cases[] = {
      {"empty text", 5, "", true, 0, 0, {4, 1}},
      {"exactly W from column 1", 1, std::string(80, 'a'), true, 3, 1, {4, 1}},
      {"W + 1 from column 1", 1, std::string(81, 'b'), true, 3, 1, {5, 1}},
      {"30 at column 60: a text starts on the next row", 60, std::string(30, 'c'), true, 4, 1, {5, 1}},
      {"30 at column 60 by writeChars wrap after 80", 60, std::string(30, 'd'), false, 3, 60, {5, 1}},
      {"21 at column 60 fit the row", 60, std::string(21, 'e'), true, 3, 60, {4, 1}},
      {"256 from column 1 need no line end first", 1, std::string(256, 'f'), true, 3, 1, {7, 1}},
      {"256 from column 2 start on the next row", 2, std::string(256, 'g'), true, 4, 1, {8, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    s.screen.clear();
    s.screen.placeCursor(3, static_cast<std::int16_t>(c.column));
    if (c.fit) {
      s.screen.writeText(c.text);
    } else {
      s.screen.writeChars(c.text);
    }
    if (!c.text.empty()) {
      EXPECT_EQ(s.display.cell(c.firstRow, c.firstColumn).byte, c.text[0]);
      // A blank to the left shows that the text did not start earlier on the row; at column 1
      // there is no such cell to read.
      if (c.firstColumn > 1) {
        EXPECT_EQ(s.display.cell(c.firstRow, c.firstColumn - 1).byte, ' ');
      }
    }
    // After exactly 80 bytes the cursor still belongs to row 3, so this line end goes to row 4 and
    // leaves no empty row between.
    s.screen.endLine();
    EXPECT_EQ(s.cursor(), c.afterEndLine);
  }
}

TEST(TextScreenLines, AW1LineEndsInColumnOneOfTheNextRow) {
  Screen s;
  s.screen.clear();
  // The first 80 bytes fill row 1 and only the 81st causes the wrap, which puts it in column 1 of
  // row 2 and the cursor in column 2.
  s.screen.writeText(std::string(80, 'a') + "b");
  EXPECT_EQ(s.row(1), std::string(80, 'a'));
  EXPECT_EQ(s.row(2), padded("b"));
  EXPECT_EQ(s.cursor(), std::make_pair(2, 2));
}

TEST(TextScreenScroll, ALineEndOnRowHMinusOneScrollsRowsOneToHMinusOne) {
  for (int start : {24, 25}) {
    SCOPED_TRACE(start);
    Screen s;
    s.screen.clear();
    for (int row = 1; row <= 25; ++row) {
      s.screen.placeCursor(static_cast<std::int16_t>(row), 1);
      s.screen.writeChars("row " + std::to_string(row));
    }
    // The colour changes only after the rows are written in attribute 7, so that a 14 in row 24
    // can come only from the scroll's fill, and a 7 in row 25 shows that the scroll left that row
    // alone.
    s.screen.setForeground(14);
    s.screen.placeCursor(static_cast<std::int16_t>(start), 1);
    s.screen.endLine();
    EXPECT_EQ(s.row(1), padded("row 2"));
    EXPECT_EQ(s.row(23), padded("row 24"));
    EXPECT_EQ(s.row(24), std::string(80, ' '));
    EXPECT_EQ(s.display.cell(24, 1).attribute, 14);
    EXPECT_EQ(s.row(25), padded("row 25"));
    EXPECT_EQ(s.display.cell(25, 1).attribute, 7);
    EXPECT_EQ(s.cursor(), std::make_pair(24, 1));
  }
}

TEST(TextScreenCursor, PlaceCursorAcceptsRowHAndRefusesTheRest) {
  const struct {
    int row, column;
    bool accepted;
  } cases[] = {
      {25, 1, true}, {1, 80, true}, {26, 1, false}, {0, 1, false},
      {1, 0, false}, {1, 81, false}, {-1, 5, false}, {5, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.column);
    Screen s;
    // A known position, distinct from the ones tried below, so that a refused call can be seen to
    // leave the cursor where it was.
    s.screen.placeCursor(7, 9);
    int failure = failureOf([&] {
      s.screen.placeCursor(static_cast<std::int16_t>(c.row), static_cast<std::int16_t>(c.column));
    });
    // `failureOf` gives 0 when nothing is thrown; a refused place throws run error 5.
    EXPECT_EQ(failure, c.accepted ? 0 : 5);
    EXPECT_EQ(s.cursor(), c.accepted ? std::make_pair(c.row, c.column) : std::make_pair(7, 9));
  }
}

// The low four bits of the attribute hold the colour modulo 16, and colours from 16 up also set
// bit 0x80: 31 is 16 + 15, which gives 0x80 + 0x0F = 0x8F.
TEST(TextScreenColour, ForegroundsFromZeroToThirtyOne) {
  const struct {
    int colour;
    int attribute;  // -1: refused with 5, the attribute unchanged
  } cases[] = {{0, 0x00}, {7, 0x07}, {15, 0x0F}, {16, 0x80}, {31, 0x8F}, {32, -1}, {-1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    Screen s;
    s.screen.setForeground(12);
    int failure = failureOf([&] { s.screen.setForeground(static_cast<std::int16_t>(c.colour)); });
    EXPECT_EQ(failure, c.attribute < 0 ? 5 : 0);
    EXPECT_EQ(s.screen.attribute(), c.attribute < 0 ? 12 : c.attribute);
  }
}

TEST(TextScreenColour, ClearFillsEveryCellWithTheCurrentAttribute) {
  Screen s;
  s.screen.writeChars("text");
  s.screen.setForeground(14);
  s.screen.placeCursor(25, 3);
  s.screen.clear();
  // Row 25 is included: a clear reaches it although a scroll does not. The assertion ends the test
  // at the first wrong cell instead of reporting up to 2,000 of them.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(s.display.cell(row, column), (Cell{' ', 14})) << row << "," << column;
    }
  }
  EXPECT_EQ(s.cursor(), std::make_pair(1, 1));
}

TEST(TextScreenControls, EachControlByteActs) {
  // Tab stops stand at columns 1, 9, 17 and so on, so a tab from column 10 goes to 17, and one
  // from 75 goes to 81, the place of a waiting wrap. The cursor bytes 28 to 31 never scroll: at
  // the lower edge of the scrolling rows, and on row 25, a move that would leave the row does
  // nothing.
  const struct {
    const char* what;
    int row, column;  // before
    char byte;
    int afterRow, afterColumn;
  } cases[] = {
      {"tab to the next stop", 3, 10, 9, 3, 17},
      {"tab from a stop moves a whole stop", 3, 17, 9, 3, 25},
      {"tab in the last stop ends at W+1", 3, 75, 9, 3, 81},
      {"line feed", 3, 10, 10, 4, 1},
      {"carriage return", 3, 10, 13, 4, 1},
      {"home", 3, 10, 11, 1, 1},
      {"clear", 3, 10, 12, 1, 1},
      {"right", 3, 10, 28, 3, 11},
      {"right from column W", 3, 80, 28, 4, 1},
      {"right from column W on row H-1", 24, 80, 28, 24, 80},
      {"right from column W on row H", 25, 80, 28, 25, 80},
      {"left", 3, 10, 29, 3, 9},
      {"left from column 1", 3, 1, 29, 2, 80},
      {"left from row 1, column 1", 1, 2, 29, 1, 1},
      {"left from row H, column 1", 25, 1, 29, 25, 1},
      {"up", 3, 10, 30, 2, 10},
      {"up from row 1", 1, 10, 30, 1, 10},
      {"up from row H", 25, 10, 30, 25, 10},
      {"down", 3, 10, 31, 4, 10},
      {"down from row H-1", 24, 10, 31, 24, 10},
      {"down from row H", 25, 10, 31, 25, 10},
      {"bell", 3, 10, 7, 3, 10},
      {"backspace is a glyph", 3, 10, 8, 3, 11},
      {"escape is a glyph", 3, 10, 27, 3, 11},
      {"NUL is a glyph", 3, 10, 0, 3, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    s.screen.clear();
    s.screen.writeChars("x");  // something for the clear to remove
    s.screen.placeCursor(static_cast<std::int16_t>(c.row), static_cast<std::int16_t>(c.column));
    s.screen.writeChar(c.byte);
    EXPECT_EQ(s.cursor(), std::make_pair(c.afterRow, c.afterColumn));
    // These three have no action here, so the byte itself must be stored in the cell where the
    // cursor stood.
    if (c.byte == 8 || c.byte == 27 || c.byte == 0) {
      EXPECT_EQ(s.display.cell(c.row, c.column).byte, c.byte);
    }
    // Only the clear removes what was on the screen.
    EXPECT_EQ(s.display.cell(1, 1).byte, c.byte == 12 ? ' ' : 'x');
  }
}

TEST(TextScreenControls, ATabWritesSpacesInTheCurrentAttribute) {
  Screen s;
  s.screen.clear();
  s.screen.writeChars("abcdefghij");
  s.screen.setForeground(14);
  // From column 3 the tab runs to the stop at column 9, so it overwrites columns 3 to 8 with six
  // spaces and leaves the "i" in column 9 with its old attribute.
  s.screen.placeCursor(1, 3);
  s.screen.writeChar('\t');
  EXPECT_EQ(s.row(1), padded("ab      ij"));
  EXPECT_EQ(s.display.cell(1, 8).attribute, 14);
  EXPECT_EQ(s.display.cell(1, 9).attribute, 7);
}

TEST(TextScreenControls, AFormattedLineGetsNoFitRule) {
  Screen s;
  s.screen.clear();
  s.screen.placeCursor(3, 60);
  // The bracket takes column 60, so 20 of the 30 letters fill columns 61 to 80 and the other 10
  // wrap to columns 1 to 10 of row 4. Under the fit rule they would all have moved to row 4.
  s.screen.writeChar('[');
  s.screen.writeChars(std::string(30, 'z'));
  EXPECT_EQ(s.display.cell(3, 60).byte, '[');
  EXPECT_EQ(s.display.cell(3, 80).byte, 'z');
  EXPECT_EQ(s.display.cell(4, 10).byte, 'z');
  EXPECT_EQ(s.display.cell(4, 11).byte, ' ');
}

TEST(TextScreenRedirected, TextGoesToTheStandardOutputAsCrLfLines) {
  Redirected s;
  s.screen.clear();
  s.screen.setForeground(14);
  s.screen.placeCursor(9, 2);
  s.screen.writeText("Done!");
  s.screen.endLine();
  // A lone line feed and a lone carriage return each come out as CR LF. The other control bytes
  // pass through unchanged, and the clear, colour and cursor calls above add nothing to the
  // output.
  s.screen.writeChars("a\nb\rc\x07\x1b[2J\x1c\t|");
  s.screen.writeChar('\x0c');
  s.screen.endLine();
  EXPECT_EQ(s.written(), "Done!\r\na\r\nb\r\nc\x07\x1b[2J\x1c\t|\x0c\r\n");
  // Nothing of it reached the display, which only shows the clear.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.row(row), std::string(80, ' '));
}

TEST(TextScreenRedirected, TheFitRuleCountsTheOutputColumn) {
  Redirected s;
  // After 59 bytes the column is 60, and 30 more would end at 89, so a line end comes first and
  // the column becomes 31. The next 50 end at exactly 80.
  s.screen.writeChars(std::string(59, 'a'));
  EXPECT_EQ(s.screen.outputColumn(), 60);
  s.screen.writeText(std::string(30, 'b'));  // does not fit: a line end first
  EXPECT_EQ(s.screen.outputColumn(), 31);
  s.screen.writeText(std::string(50, 'c'));  // fits exactly
  s.screen.writeChars("\t");
  // The column was 81 before the tab and moves to the next stop, 89: the output column is not
  // wrapped at 80.
  EXPECT_EQ(s.screen.outputColumn(), 89);
  EXPECT_EQ(s.written(), std::string(59, 'a') + "\r\n" + std::string(30, 'b') +
                             std::string(50, 'c') + "\t");
}

// A plain line is writeText and then endLine, the fit rule included, on a
// redirected screen (which copies it whole) as on the display.
TEST(TextScreenRedirected, APlainLineIsTextThenALineEnd) {
  // The pairs stand on both sides of the limit: 27 + 53 = 80 just fits, 28 + 53 = 81 does not.
  // Those with more than 80 bytes first have already wrapped on the display, while the output
  // column keeps counting, so results are compared only between screens of the same kind.
  const struct {
    std::size_t before;  // bytes written first, without the fit rule
    std::size_t length;
  } cases[] = {{0, 53}, {0, 80}, {27, 53}, {28, 53}, {79, 1}, {200, 60}, {250, 10}, {0, 300}, {5, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << " then " << c.length);
    const std::string first(c.before, 'a');
    const std::string text(c.length, 'h');
    Redirected plain, written;
    Screen shownPlain, shownWritten;
    plain.screen.writeChars(first);
    plain.screen.writePlainLine(text);
    // One more byte after the line shows where the line end left the screen, in the bytes as well
    // as in the column.
    plain.screen.writeChars("x");
    written.screen.writeChars(first);
    written.screen.writeText(text);
    written.screen.endLine();
    written.screen.writeChars("x");
    EXPECT_EQ(plain.written(), written.written());
    EXPECT_EQ(plain.screen.outputColumn(), written.screen.outputColumn());
    shownPlain.screen.writeChars(first);
    shownPlain.screen.writePlainLine(text);
    shownWritten.screen.writeChars(first);
    shownWritten.screen.writeText(text);
    shownWritten.screen.endLine();
    EXPECT_EQ(shownPlain.cursor(), shownWritten.cursor());
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(shownPlain.row(row), shownWritten.row(row));
  }
}

TEST(TextScreenConsole, FollowingAConsoleLineEnd) {
  const struct {
    int row, afterRow;
  } cases[] = {{3, 4}, {23, 24}, {24, 24}, {25, 24}};
  // Starting in column 30 shows that the column goes back to 1. Rows 24 and 25 both lead to row
  // 24, the last one that scrolls.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Screen s;
    s.screen.placeCursor(static_cast<std::int16_t>(c.row), 30);
    s.screen.followConsoleLineEnd();
    EXPECT_EQ(s.cursor(), std::make_pair(c.afterRow, 1));
  }
}

TEST(TextScreenConsole, TakeBackFromTheBottomRowEndsTheLine) {
  Screen s;
  s.screen.clear();
  s.screen.placeCursor(1, 1);
  s.screen.writeChars("top");
  s.screen.handOver();
  EXPECT_TRUE(s.display.cursorVisible());
  EXPECT_EQ(s.display.cursorShape(), CursorShape::underline);
  // With no terminal behind the screen, setting the display's cursor directly plays the part of
  // the command.
  s.display.setCursor(25, 7);  // where the command left it
  s.screen.takeBack();
  EXPECT_FALSE(s.display.cursorVisible());
  EXPECT_EQ(s.cursor(), std::make_pair(24, 1));
  EXPECT_EQ(s.row(1), std::string(80, ' '));  // the region scrolled once

  // The second round returns from a row above the bottom, where no line end is due, so the cursor
  // stays exactly where the command left it.
  s.screen.handOver();
  s.display.setCursor(12, 7);
  s.screen.takeBack();
  EXPECT_EQ(s.cursor(), std::make_pair(12, 7));
  s.screen.finish();
  EXPECT_TRUE(s.display.cursorVisible());
  EXPECT_EQ(s.display.cursorShape(), CursorShape::normal);
}

}  // namespace
}  // namespace quorvalist

namespace quorvalist {
namespace {

// The scans that look at many bytes at once must find each byte wherever
// it stands in a run: every byte value at every place of runs shorter than
// one block of sixteen, of one and a part, and of more than two.
TEST(TextScreenScans, EveryByteAtEveryPlace) {
  // The bytes that act on the screen instead of being stored. NUL, 8 and 27 are not among them, as
  // they are glyphs.
  const auto acts = [](int byte) {
    return byte == 7 || (byte >= 9 && byte <= 13) || (byte >= 28 && byte <= 31);
  };
  for (const std::size_t length : {7, 19, 40}) {
    for (int byte = 0; byte < 256; ++byte) {
      for (std::size_t place = 0; place < length; ++place) {
        SCOPED_TRACE(::testing::Message() << "byte " << byte << " at " << place << " of " << length);
        std::string run(length, 'x');
        run[place] = static_cast<char>(byte);
        // One acting byte anywhere makes the whole run unfit for plain storing.
        EXPECT_EQ(TextScreen::storesPlainly(run), !acts(byte));

        Redirected redirected;
        redirected.screen.writeChars(run);
        std::string expected = run;
        if (byte == 10 || byte == 13) expected.replace(place, 1, "\r\n");
        EXPECT_EQ(redirected.written(), expected);
        const int after = static_cast<int>(length - 1 - place);  // the bytes after it
        // The column when nothing resets it: each byte counts for one, even the bell and the
        // cursor bytes 28 to 31, which only pass through.
        int column = static_cast<int>(length) + 1;
        // Bytes 11 and 12 restart the column just as a line end does, although they are written
        // unchanged.
        if (byte == 10 || byte == 11 || byte == 12 || byte == 13) column = 1 + after;
        // For a tab at place 9 of 19, the nine bytes before it leave column 10, the tab goes to (9
        // / 8 + 1) * 8 + 1 = 17, and the nine bytes after it end at 26.
        if (byte == 9) column = static_cast<int>((place / 8 + 1) * 8 + 1) + after;
        EXPECT_EQ(redirected.screen.outputColumn(), column);
      }
    }
  }
}

}  // namespace
}  // namespace quorvalist
