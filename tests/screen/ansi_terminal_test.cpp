#include "screen/ansi_terminal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_host.hpp"

namespace quorvalist {
namespace {

// The fake terminal as an AnsiTerminal finds it when it is made.
struct MirroredTerminal {
  MirroredTerminal(TerminalSize size, TerminalTraits traits) {
    host.capabilities.outputTerminal = true;
    host.capabilities.size = size;
    host.capabilities.traits = traits;
  }
  testing::FakeHost host;
};

// A AnsiTerminal on the fake standard output; each frame() is what one present
// sent.
struct Mirror : MirroredTerminal {
  explicit Mirror(TerminalSize size = {80, 25}, TerminalTraits traits = {}) : MirroredTerminal(size, traits) {}
  std::string frame() {
    terminal.present(display);
    std::string sent = host.streams.output.substr(seen);
    seen = host.streams.output.size();
    return sent;
  }

  // Draws a glyph in doubt in the bottom right corner and takes it away
  // again: the question about it is asked and answered with `column`, and
  // no later frame asks.
  void settleTheQuestion(int column = 2) {
    host.capabilities.reportedColumn = column;
    const Cell before = display.cell(25, 80);
    display.setCell(25, 80, Cell{'\xCD', 7});
    frame();
    display.setCell(25, 80, before);
    frame();
  }

  Display display{80, 25};
  StandardOutput output{host.streams};
  AnsiTerminal terminal{output, host.modes, host.capabilities, host.pace};
  std::size_t seen = 0;
};

// The question, as a terminal is sent it.
constexpr std::string_view question = "\x1b[6n\x1b[c";

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(AnsiTerminal, TheFirstFrameMovesTheOldScreenIntoHistoryErasesItAndPaintsEveryCell) {
  Mirror m({120, 40});
  m.display.setCursorVisible(false);
  std::string first = m.frame();
  // Forty line feeds at the bottom row scroll all forty rows into the
  // terminal's history; then the cursor is hidden, wrapping off, and the
  // whole terminal erased in its own colours.
  const std::string start = "\x1b[40;1H" + std::string(40, '\n') +
                            "\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;37;40m";
  EXPECT_EQ(first.substr(0, start.size()), start);
  EXPECT_EQ(countOf(first, " "), 80u * 25u);
  EXPECT_EQ(countOf(first, "H"), 26u);  // one move per row: the last column does not move on
  EXPECT_EQ(m.host.modes.giveBackBytes, "\x1b[0m\x1b[?7h\x1b[?25h");
  EXPECT_EQ(m.host.modes.takeAgainBytes, "\x1b[?25l\x1b[?7l");
  EXPECT_TRUE(m.host.modes.echoHeld);
}

TEST(AnsiTerminal, AChangedCellIsOneMoveOneColourOneGlyph) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.frame();
  EXPECT_EQ(m.frame(), "");  // nothing changed, nothing sent

  m.display.setCell(5, 10, Cell{'X', 14});
  EXPECT_EQ(m.frame(), "\x1b[5;10H\x1b[0;93;40mX");

  // Adjacent cells in the colour in force: one move, no colour.
  m.display.setCell(6, 3, Cell{'a', 14});
  m.display.setCell(6, 4, Cell{'b', 14});
  EXPECT_EQ(m.frame(), "\x1b[6;3Hab");

  // The next cell right after the last one drawn needs no move.
  m.display.setCell(6, 5, Cell{'c', 7});
  EXPECT_EQ(m.frame(), "\x1b[0;37;40mc");
}

TEST(AnsiTerminal, EveryByteIsDrawnAsItsCodePage437Glyph) {
  const struct {
    char byte;
    const char* glyph;
  } cases[] = {
      {'\x00', " "},     {'\x01', "\u263A"}, {'\x07', "\u2022"}, {'\x0A', "\u25D9"},
      {'\x1B', "\u2190"}, {'\x7F', "\u2302"}, {'\x80', "\u00C7"}, {'\xB0', "\u2591"},
      {'\xDB', "\u2588"}, {'\xE1', "\u00DF"}, {'\xFF', "\u00A0"}, {'A', "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.byte)));
    Mirror m;
    m.display.setCursorVisible(false);
    m.frame();
    m.settleTheQuestion();
    m.display.setCell(2, 2, Cell{c.byte, 7});
    const std::string drawn = std::string("\x1b[2;2H") + c.glyph;
    EXPECT_EQ(m.frame().substr(0, drawn.size()), drawn);
  }
}

TEST(AnsiTerminal, AfterAGlyphOfAmbiguousWidthTheNextCellIsPlacedAndDrawnAgain) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.frame();
  m.settleTheQuestion();
  // ═ (205) may be drawn two cells wide: the cell after it is drawn again,
  // placed by its column alone; after A, a glyph of one cell, nothing is.
  m.display.setCell(3, 5, Cell{'\xCD', 7});
  m.display.setCell(3, 10, Cell{'A', 7});
  EXPECT_EQ(m.frame(), "\x1b[3;5H\u2550\x1b[6G \x1b[3;10HA");
  // Two in a row: each one placed.
  m.display.setCell(4, 1, Cell{'\xCD', 7});
  m.display.setCell(4, 2, Cell{'\xCD', 7});
  EXPECT_EQ(m.frame(), "\x1b[4;1H\u2550\x1b[2G\u2550\x1b[3G ");
}

TEST(AnsiTerminal, NothingIsAskedUntilAFrameDrawsAGlyphInDoubt) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.frame();
  for (int column = 1; column <= 80; ++column) m.display.setCell(3, column, Cell{'A', 7});
  m.frame();
  m.host.modes.disturbed = true;
  m.frame();
  EXPECT_EQ(m.host.capabilities.questions, 0);
  EXPECT_EQ(m.host.streams.output.find("\x1b[6n"), std::string::npos);
  // In Latin-1 every glyph is one byte, and none can be drawn wide.
  TerminalTraits latin1;
  latin1.utf8 = false;
  Mirror other({80, 25}, latin1);
  for (int byte = 0; byte < 256; ++byte) {
    other.display.setCell(1 + byte / 80, 1 + byte % 80, Cell{static_cast<char>(byte), 7});
  }
  other.frame();
  EXPECT_EQ(other.host.capabilities.questions, 0);
}

TEST(AnsiTerminal, TheFrameThatFirstDrawsAGlyphOfAmbiguousWidthAsksAtTheTopLeftAndDrawsOn) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.host.capabilities.pendingLooks = 1000;
  m.frame();
  // ═ (205) may be drawn two cells wide. ─ is drawn at the top left and
  // asked about; the frame draws over it at once and draws on, the glyph
  // as a narrow terminal shows it.
  m.display.setCell(3, 5, Cell{'\xCD', 7});
  EXPECT_EQ(m.frame(), "\x1b[1;1H\u2500" + std::string(question) + "\x1b[1;1H  \x1b[3;5H\u2550\x1b[6G ");
  // Asked once: with the answer still on its way, nothing more is asked.
  m.display.setCell(4, 5, Cell{'\xCD', 7});
  EXPECT_EQ(m.frame(), "\x1b[4;5H\u2550\x1b[6G ");
  m.host.modes.disturbed = true;
  m.frame();
  EXPECT_EQ(m.host.capabilities.questions, 1);
}

TEST(AnsiTerminal, TheQuestionComesAfterTheEraseSoThatNoHistoryKeepsIt) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.display.setCell(6, 1, Cell{'\x82', 14});  // é
  const std::string first = m.frame();
  const std::size_t erase = first.find("\x1b[2J");
  const std::size_t asked = first.find("\x1b[1;1H\u2500" + std::string(question) + "\x1b[1;1H");
  ASSERT_NE(asked, std::string::npos) << first;
  EXPECT_EQ(asked, erase + 4);
  EXPECT_EQ(m.host.capabilities.questions, 1);
}

TEST(AnsiTerminal, NoQuestionWhileAKeyWaitsOrThePrintCommandHasTheTerminal) {
  // A key waiting: not asked, and not again; the locale's guess holds.
  Mirror m;
  m.display.setCursorVisible(false);
  m.frame();
  m.host.capabilities.keyWaiting = true;
  m.display.setCell(3, 5, Cell{'\xCD', 7});
  EXPECT_EQ(m.frame(), "\x1b[1;1H  \x1b[3;5H\u2550\x1b[6G ");
  m.host.capabilities.keyWaiting = false;
  m.display.setCell(4, 5, Cell{'\xCD', 7});
  m.frame();
  EXPECT_EQ(m.host.capabilities.questions, 0);
  // Handed over: asked once the terminal is taken back.
  Mirror printing;
  printing.display.setCursorVisible(false);
  printing.frame();
  printing.terminal.handOver(printing.display);
  printing.display.setCell(3, 5, Cell{'\xCD', 7});
  printing.frame();
  EXPECT_EQ(printing.host.capabilities.questions, 0);
  printing.terminal.takeBack(printing.display);
  printing.display.setCell(4, 5, Cell{'\xCD', 7});
  printing.frame();
  EXPECT_EQ(printing.host.capabilities.questions, 1);
}

TEST(AnsiTerminal, WhereAmbiguousGlyphsAreDrawnWideEachIsItsOneCellStandIn) {
  const struct {
    std::optional<int> column;  // the answer; none: never answered
    bool eastAsianLocale;
    bool wide;
  } cases[] = {
      {3, false, true}, {2, true, false}, {std::nullopt, true, true}, {std::nullopt, false, false},
  };
  // ═ é ↑ ♥ ▓, then A, whose width is never in doubt.
  const char bytes[] = {'\xCD', '\x82', '\x18', '\x03', '\xB2', 'A'};
  const std::string standIns = "\x1b[3;5H-e^?#A";
  const std::string glyphs = "\x1b[3;5H\u2550\x1b[6G\u00E9\x1b[7G\u2191\x1b[8G\u2665\x1b[9G\u2593\x1b[10GA";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column.value_or(0) << ", East Asian "
                                    << c.eastAsianLocale);
    TerminalTraits traits;
    traits.ambiguousWide = c.eastAsianLocale;
    Mirror m({80, 25}, traits);
    m.host.capabilities.reportedColumn = c.column;
    m.host.capabilities.pendingLooks = 1;
    m.display.setCursorVisible(false);
    m.frame();
    // The frame that asks draws the locale's guess, and so does every
    // frame while the answer is on its way.
    for (int i = 0; i < 6; ++i) m.display.setCell(3, 5 + i, Cell{bytes[i], 7});
    std::string asking = m.frame();
    EXPECT_NE(asking.find(c.eastAsianLocale ? standIns : glyphs), std::string::npos) << asking;
    EXPECT_EQ(m.frame(), "");
    // The frame after the answer draws what it says: every cell again, where
    // it says otherwise than the guess.
    const std::string answered = m.frame();
    EXPECT_EQ(answered.empty(), c.wide == c.eastAsianLocale) << answered;
    // Drawn again, as the answer says.
    for (int i = 0; i < 6; ++i) m.display.setCell(3, 5 + i, Cell{' ', 7});
    m.frame();
    for (int i = 0; i < 6; ++i) m.display.setCell(3, 5 + i, Cell{bytes[i], 7});
    const std::string drawn = m.frame();
    EXPECT_NE(drawn.find(c.wide ? standIns : glyphs), std::string::npos) << drawn;
    EXPECT_EQ(m.host.capabilities.questions, 1);
  }
}

TEST(AnsiTerminal, TheLastFrameWaitsForAnAnswerOnItsWay) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.host.capabilities.reportedColumn = 3;
  m.host.capabilities.pendingLooks = 1000;
  m.frame();
  m.display.setCell(3, 5, Cell{'\xCD', 7});
  m.frame();
  m.terminal.finish(m.display);
  // The answer said wide: the last frame draws the stand-in.
  EXPECT_NE(m.host.streams.output.substr(m.seen).find("\x1b[3;1H    - "), std::string::npos);
}

TEST(AnsiTerminal, InTheCLocaleATerminalIsSentAsciiUntilItShowsItDecodesUtf8) {
  TerminalTraits unknown;
  unknown.utf8 = false;
  unknown.utf8Unknown = true;
  const struct {
    const char* terminal;
    std::optional<int> column;  // where ¢ left the cursor
    bool utf8;
  } cases[] = {{"UTF-8", 2, true}, {"8-bit", 3, false}, {"silent", std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    Mirror m({80, 25}, unknown);
    m.display.setCursorVisible(false);
    m.host.capabilities.reportedColumn = c.column;
    m.host.capabilities.pendingLooks = 1;
    m.frame();
    // é, then ─: stand-ins, and ¢ asked about; nothing from 128 to 159.
    m.display.setCell(3, 5, Cell{'\x82', 7});
    m.display.setCell(3, 6, Cell{'\xC4', 7});
    const std::string asking = m.frame();
    EXPECT_EQ(asking, "\x1b[1;1H\xC2\xA2" + std::string(question) + "\x1b[1;1H  \x1b[3;5He-");
    EXPECT_EQ(m.frame(), "");
    // The answer: UTF-8's glyphs, every cell drawn again, and the width
    // asked about with ─ in turn; else ASCII stays, and nothing more is
    // asked.
    const std::string after = m.frame();
    if (c.utf8) {
      EXPECT_EQ(after.rfind("\x1b[1;1H\u2500" + std::string(question), 0), 0u) << after;
      EXPECT_NE(after.find("\x1b[3;1H    \u00E9\x1b[6G\u2500\x1b[7G "), std::string::npos) << after;
      EXPECT_EQ(m.host.capabilities.questions, 2);
    } else {
      EXPECT_EQ(after, "");
      EXPECT_EQ(m.host.capabilities.questions, 1);
      for (int byte = 0; byte < 256; ++byte) {
        m.display.setCell(5 + byte / 80, 1 + byte % 80, Cell{static_cast<char>(byte), 7});
      }
      m.frame();
      // ASCII alone, but for the question's ¢, whose bytes are no controls.
      std::string sent = m.host.streams.output;
      sent.erase(sent.find("\xC2\xA2"), 2);
      for (const char byte : sent) EXPECT_LT(static_cast<unsigned char>(byte), 0x80);
    }
  }
}

TEST(AnsiTerminal, ATerminalNotInUtf8GetsItsOwnCharactersOrStandInsAndNoC1Byte) {
  TerminalTraits latin1;
  latin1.utf8 = false;
  const struct {
    char byte;
    const char* glyph;
  } cases[] = {
      {'\x82', "\xE9"}, {'\x15', "\xA7"}, {'\x9B', "\xA2"}, {'\xC4', "-"}, {'\xCD', "-"},
      {'\xB3', "|"},    {'\xBA', "|"},    {'\xC5', "+"},    {'\xC9', "+"}, {'\xDB', "#"},
      {'\xB0', "#"},    {'\xFE', "#"},    {'\x01', "?"},    {'\xE0', "?"}, {'A', "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.byte)));
    Mirror m({80, 25}, latin1);
    m.display.setCursorVisible(false);
    m.frame();
    m.display.setCell(2, 2, Cell{c.byte, 7});
    EXPECT_EQ(m.frame(), std::string("\x1b[2;2H") + c.glyph);
  }
  // Every byte of the code page, drawn: nothing from 128 to 159 is sent.
  Mirror m({80, 25}, latin1);
  for (int byte = 0; byte < 256; ++byte) m.display.setCell(1 + byte / 80, 1 + byte % 80, Cell{static_cast<char>(byte), 7});
  for (const char sent : m.frame()) {
    const auto value = static_cast<unsigned char>(sent);
    EXPECT_FALSE(value >= 0x80 && value <= 0x9F) << static_cast<int>(value);
  }
}

TEST(AnsiTerminal, PcColoursMapOntoAnsiColours) {
  const struct {
    int attribute;
    const char* sequence;
  } cases[] = {
      {0x01, "\x1b[0;34;40m"}, {0x04, "\x1b[0;31;40m"}, {0x03, "\x1b[0;36;40m"},
      {0x06, "\x1b[0;33;40m"}, {0x09, "\x1b[0;94;40m"}, {0x0C, "\x1b[0;91;40m"},
      {0x0F, "\x1b[0;97;40m"}, {0x08, "\x1b[0;90;40m"}, {0x1E, "\x1b[0;93;44m"},
      {0x8F, "\x1b[0;5;97;40m"}, {0x47, "\x1b[0;37;41m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(AnsiTerminal::colourSequence(static_cast<std::uint8_t>(c.attribute)), c.sequence);
  }
}

// The PC's sixteen colours: the number a terminal of 16 colours is sent
// for each as a foreground (SGR 30-37 and 90-97; the first eight, less 30
// plus 40, as a background), and the colour as the PC's display showed it.
struct PcColour {
  const char* name;
  int foreground;
  std::uint32_t rgb;
};
constexpr PcColour pcColours[16] = {
    {"black", 30, 0x000000},        {"blue", 34, 0x0000AA},       {"green", 32, 0x00AA00},
    {"cyan", 36, 0x00AAAA},         {"red", 31, 0xAA0000},        {"magenta", 35, 0xAA00AA},
    {"brown", 33, 0xAA5500},        {"light grey", 37, 0xAAAAAA}, {"dark grey", 90, 0x555555},
    {"light blue", 94, 0x5555FF},   {"light green", 92, 0x55FF55}, {"light cyan", 96, 0x55FFFF},
    {"light red", 91, 0xFF5555},    {"light magenta", 95, 0xFF55FF}, {"yellow", 93, 0xFFFF55},
    {"white", 97, 0xFFFFFF},
};

std::string rgbOf(std::uint32_t rgb) {
  return std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}

// What a terminal is sent for the colours `foreground` on `background`.
std::string sentFor(int foreground, int background, bool trueColour) {
  if (trueColour) {
    return "\x1b[0;38;2;" + rgbOf(pcColours[foreground].rgb) + ";48;2;" + rgbOf(pcColours[background].rgb) + "m";
  }
  return "\x1b[0;" + std::to_string(pcColours[foreground].foreground) + ";" +
         std::to_string(pcColours[background].foreground + 10) + "m";
}

TEST(AnsiTerminal, EveryForegroundAndBackgroundReachesEveryKindOfTerminal) {
  TerminalTraits trueColour;
  trueColour.trueColour = true;
  // A terminal of 256 colours that does not announce 24-bit ones
  // (TERM=xterm-256color, no COLORTERM) has the sixteen as the first of its
  // palette, and is sent them as a terminal of 16 is.
  const struct {
    const char* kind;
    TerminalTraits traits;
  } terminals[] = {{"16 colours", {}}, {"256 colours", {}}, {"24-bit colour", trueColour}};
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.kind);
    // Every foreground on black, then every background under white.
    std::vector<std::pair<int, int>> pairs;
    for (int foreground = 0; foreground < 16; ++foreground) pairs.emplace_back(foreground, 0);
    for (int background = 0; background < 8; ++background) pairs.emplace_back(15, background);
    for (const auto& [foreground, background] : pairs) {
      SCOPED_TRACE(std::string(pcColours[foreground].name) + " on " + pcColours[background].name);
      const auto attribute = static_cast<std::uint8_t>(background << 4 | foreground);
      const std::string expected = sentFor(foreground, background, terminal.traits.trueColour);
      EXPECT_EQ(AnsiTerminal::colourSequence(attribute, terminal.traits.trueColour), expected);
      // And as a frame sends it, after one that drew in another pair.
      Mirror m({80, 25}, terminal.traits);
      m.display.setCursorVisible(false);
      m.frame();
      m.display.setCell(2, 1, Cell{'y', static_cast<std::uint8_t>(attribute ^ 0x11)});
      m.frame();
      m.display.setCell(1, 1, Cell{'x', attribute});
      EXPECT_EQ(m.frame(), "\x1b[1;1H" + expected + "x");
    }
  }
}

TEST(AnsiTerminal, ATrueColourTerminalGetsThePcsOwnColoursInAnyPairAndBlink) {
  EXPECT_EQ(AnsiTerminal::colourSequence(0x19, true), "\x1b[0;38;2;85;85;255;48;2;0;0;170m");
  EXPECT_EQ(AnsiTerminal::colourSequence(0x70, true), "\x1b[0;38;2;0;0;0;48;2;170;170;170m");
  EXPECT_EQ(AnsiTerminal::colourSequence(0x8C, true), "\x1b[0;5;38;2;255;85;85;48;2;0;0;0m");
  EXPECT_EQ(AnsiTerminal::colourSequence(0xF0, true), "\x1b[0;5;38;2;0;0;0;48;2;170;170;170m");
}

TEST(AnsiTerminal, DrawingNeverPassesTheTerminalsOwnSize) {
  Mirror m({40, 10});
  m.display.setCursorVisible(true);
  m.display.setCursor(15, 60);
  std::string first = m.frame();
  EXPECT_EQ(countOf(first, " "), 40u * 10u);
  EXPECT_EQ(first.find("\x1b[11;"), std::string::npos);
  // The ten rows around the cursor: display rows 6 to 15.
  EXPECT_EQ(first.substr(first.size() - 14), "\x1b[10;40H\x1b[?25h");
  m.display.setCell(5, 5, Cell{'x', 7});
  m.display.setCell(8, 50, Cell{'y', 7});
  EXPECT_EQ(m.frame(), "");
}

TEST(AnsiTerminal, AShorterTerminalShowsTheRowsAroundTheCursor) {
  Mirror m({80, 8});
  m.display.setCursorVisible(false);
  m.display.setCell(2, 1, Cell{'a', 7});
  m.frame();
  // The cursor at row 15: rows 8 to 15 are shown, row 9 on the terminal's
  // second row, and every row is drawn anew.
  m.display.setCell(9, 2, Cell{'D', 10});
  m.display.setCursor(15, 1);
  std::string moved = m.frame();
  EXPECT_EQ(countOf(moved, " "), 80u * 8u - 1);
  EXPECT_NE(moved.find("\x1b[2;1H \x1b[0;92;40mD"), std::string::npos) << moved;
  EXPECT_EQ(moved.find('a'), std::string::npos);
  // Back near the top, the view follows it there: row 2 on the first row.
  m.display.setCursor(2, 1);
  const std::string back = m.frame();
  const std::size_t a = back.find('a');
  EXPECT_LT(back.find("\x1b[1;1H"), a) << back;
  EXPECT_LT(a, back.find("\x1b[2;1H")) << back;
}

TEST(AnsiTerminal, ABellRingsOnceWithTheNextFrameAndForcesNone) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.terminal.presentWhenDue(m.display);
  const std::size_t first = m.host.streams.output.size();
  for (int i = 0; i < 3; ++i) m.terminal.ringBell();
  m.terminal.presentWhenDue(m.display);
  EXPECT_EQ(m.host.streams.output.size(), first);
  m.host.pace.now += FramePace::frameMilliseconds;
  m.terminal.presentWhenDue(m.display);
  EXPECT_EQ(m.host.streams.output.substr(first), "\a");
  m.host.pace.now += FramePace::frameMilliseconds;
  m.terminal.presentWhenDue(m.display);
  EXPECT_EQ(m.host.streams.output.substr(first), "\a");
}

TEST(AnsiTerminal, AfterAStopOrAResizeTheTerminalIsErasedAndPaintedWhole) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.frame();
  m.host.modes.disturbed = true;
  std::string again = m.frame();
  // What the terminal shows now (what the user did while the program was
  // stopped) goes into its history first, as at the first frame.
  const std::string start = "\x1b[25;1H" + std::string(25, '\n') + "\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J\x1b[1;1H";
  EXPECT_EQ(again.rfind(start, 0), 0u) << again;
  EXPECT_EQ(countOf(again, " "), 80u * 25u);
  EXPECT_EQ(m.frame(), "");
}

TEST(AnsiTerminal, AResizedTerminalIsPaintedWhole) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.frame();
  m.host.capabilities.size = {100, 30};
  EXPECT_EQ(countOf(m.frame(), " "), 80u * 25u);
}

TEST(AnsiTerminal, AResizeAtAnyMomentOfTheLastFrameHasItDrawnForTheNewSize) {
  // The terminal goes from 25 rows to 5 just after the program looked at
  // its size, or just after it looked for a disturbance.
  for (const bool afterSize : {true, false}) {
    SCOPED_TRACE(afterSize ? "after the size" : "after the disturbance");
    Mirror m;
    m.display.setCursorVisible(false);
    m.frame();
    m.display.setCell(9, 2, Cell{'D', 10});
    const auto resize = [&m] {
      m.host.capabilities.size = {80, 5};
      m.host.modes.disturbed = true;
    };
    (afterSize ? m.host.capabilities.afterSizeLook : m.host.modes.afterDisturbanceLook) = resize;
    m.terminal.finish(m.display);
    const std::string last = m.host.streams.output.substr(m.seen);
    // The last frame is painted whole for five rows, and none after it for
    // twenty-five.
    const std::size_t five = last.rfind("\x1b[5;1H" + std::string(5, '\n') + "\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J");
    EXPECT_NE(five, std::string::npos) << last;
    if (five != std::string::npos) {
      EXPECT_EQ(last.find(std::string(25, '\n'), five), std::string::npos);
    }
    EXPECT_FALSE(m.host.modes.disturbed);
  }
}

TEST(AnsiTerminal, FramesComeAtMostOncePerFrameTime) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.terminal.presentWhenDue(m.display);
  const std::size_t first = m.host.streams.output.size();
  m.display.setCell(1, 1, Cell{'a', 7});
  m.host.pace.now += FramePace::frameMilliseconds - 1;
  m.terminal.presentWhenDue(m.display);
  EXPECT_EQ(m.host.streams.output.size(), first);
  m.host.pace.now += 1;
  m.terminal.presentWhenDue(m.display);
  EXPECT_EQ(m.host.streams.output.substr(first), "\x1b[1;1Ha");
}

TEST(AnsiTerminal, FinishShowsTheCursorAndGivesTheTerminalBack) {
  Mirror m;
  m.display.setCursorVisible(false);
  m.frame();
  m.display.setCursor(15, 1);
  m.display.setCursorVisible(true);
  m.terminal.finish(m.display);
  EXPECT_EQ(m.host.streams.output.substr(m.seen), "\x1b[15;1H\x1b[?25h\x1b[0m\x1b[?7h");
}

TEST(AnsiTerminal, ATerminalLeftUnfinishedIsGivenBack) {
  testing::FakeHost host;
  host.capabilities.outputTerminal = true;
  {
    Display display(80, 25);
    StandardOutput output(host.streams);
    AnsiTerminal terminal(output, host.modes, host.capabilities, host.pace);
    terminal.present(display);
    host.streams.output.clear();
  }
  EXPECT_EQ(host.streams.output, "\x1b[0m\x1b[?7h\x1b[?25h");
}

}  // namespace
}  // namespace quorvalist
