/*
 * Checks what a user sees when a run fails, and the status the run ends with. A RunError carries a
 * number that MessageCatalogue turns into a message; FailureReport writes it with the failure's
 * place, closes the open files and returns the status. A file that fails to close adds a report of
 * its own without replacing the first status. The tests run on a fake host, either redirected,
 * where the output bytes are compared, or as a terminal, where the cells of the Display are read
 * row by row.
 */
#include "run/failure_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/message_catalogue.hpp"
#include "screen/ansi_terminal.hpp"
#include "screen/display.hpp"
#include "screen/display_screen.hpp"
#include "screen/redirected_screen.hpp"
#include "screen/standard_output.hpp"
#include "screen/system_console.hpp"
#include "support/fake_host.hpp"

namespace quorvalist {
namespace {

// Stands in for a listing or board file; a failure of 0 closes without error.
class FileThatFailsToClose final : public OpenFile {
 public:
  explicit FileThatFailsToClose(int failure) : failure_(failure) {}
  bool isOpen() const override { return open_; }
  void close() override {
    // The state and the count change before the throw, so a failed close still counts as made and
    // the file no longer reports itself open.
    open_ = false;
    ++closes;
    if (failure_ != 0) throw RunError(static_cast<std::uint8_t>(failure_));
  }
  int closes = 0;

 private:
  int failure_;
  bool open_ = true;
};

// Numbers without a text of their own, such as 1, 62 and 255, share one message. RunError must
// give the same text as the catalogue for each number.
TEST(MessageCatalogue, GivesEachNumberItsMessage) {
  const struct {
    int number;
    const char* message;
  } cases[] = {
      {5, "Illegal function call"}, {6, "Overflow"},           {7, "Out of memory"},
      {11, "Division by zero"},     {13, "Type mismatch"},     {25, "Device fault"},
      {57, "Device I/O error"},     {61, "Disk full"},         {63, "Bad record number"},
      {67, "Too many files"},       {68, "Device unavailable"}, {70, "Permission denied"},
      {71, "Disk not ready"},       {72, "Disk-media error"},
      {73, "Advanced feature unavailable"},
      {75, "Path/File access error"}, {76, "Path not found"},
      {1, "Unprintable error"},     {255, "Unprintable error"}, {62, "Unprintable error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(MessageCatalogue::message(c.number), c.message);
    EXPECT_EQ(RunError(static_cast<std::uint8_t>(c.number)).message(), c.message);
  }
}

// Short values are filled with zeros and letters come out as capitals: 0x0063 gives 0063 and
// 0x00a0 gives 00A0.
TEST(FailureReport, FormatsThePlaceAsTwoGroupsOfFourHexDigits) {
  EXPECT_EQ(FailureReport::failurePlace(0x1A2B, 0x0063), "1A2B:0063");
  EXPECT_EQ(FailureReport::failurePlace(0x0000, 0xFFFF), "0000:FFFF");
  EXPECT_EQ(FailureReport::failurePlace(0xBEEF, 0x00a0), "BEEF:00A0");
}

// A redirected console on the fake host: the report lands in its output.
struct RedirectedConsole {
  // Members are built in the order they are declared, and the later ones are handed the earlier
  // ones. Keep the host first and the report last.
  testing::FakeHost host;
  Display display{80, 25};
  StandardOutput output{host.streams};
  SystemConsole console{display, output, nullptr};
  RedirectedScreen screen{display, output};
  FailureReport report{host.streams, host.capabilities, host.keyboard, host.process, console, screen};

  std::string written() {
    // Bytes may still wait in the output's buffer, so they are flushed before the host's copy is
    // read.
    output.flush();
    return host.streams.output;
  }
};

TEST(FailureReport, WritesOneLineBetweenTwoLineEndsAndClosesEveryOpenFile) {
  RedirectedConsole c;
  FileThatFailsToClose first(0), second(0);
  int status = c.report.report(RunError(5), 0x0070, {&first, &second});
  EXPECT_EQ(c.written(), "\r\nIllegal function call in module QUORVALS at address 1A2B:0070\r\n");
  // The status is the error's own number.
  EXPECT_EQ(status, 5);
  EXPECT_EQ(first.closes, 1);
  EXPECT_EQ(second.closes, 1);
}

// Where no one sees the screen, the standard error tells too; where it is
// the very file the output is (2>&1), the report stands there once.
TEST(FailureReport, TheStandardErrorTellsUnlessItIsTheOutputItself) {
  const std::string report = "Illegal function call in module QUORVALS at address 1A2B:0070";
  for (bool oneFile : {false, true}) {
    SCOPED_TRACE(oneFile ? "2>&1" : "a standard error apart");
    RedirectedConsole c;
    c.host.streams.errorIntoOutput = oneFile;
    FileThatFailsToClose file(0);
    c.report.report(RunError(5), 0x0070, {&file});
    EXPECT_EQ(c.written(), "\r\n" + report + "\r\n");
    // The line for the standard error has the program's name in front and a bare newline, not the
    // pair of line ends around it that the output gets.
    EXPECT_EQ(c.host.streams.errors, oneFile ? "" : "quorvalist: " + report + "\n");
  }
}

// The second report repeats the place 0102, because the closing belongs to the failure that began
// it. The status stays 70, not 61, and the file after the failing one is still closed.
TEST(FailureReport, AFailureWhileClosingIsReportedAtTheSamePlaceAndClosingGoesOn) {
  RedirectedConsole c;
  FileThatFailsToClose failing(61), other(0);
  int status = c.report.report(RunError(70), 0x0102, {&failing, &other});
  EXPECT_EQ(c.written(),
            "\r\nPermission denied in module QUORVALS at address 1A2B:0102\r\n"
            "\r\nDisk full in module QUORVALS at address 1A2B:0102\r\n");
  EXPECT_EQ(status, 70);
  EXPECT_EQ(other.closes, 1);
}

TEST(FailureReport, ASystemFailureHasNoModuleAndNoPlaceAndEndsWithStatusOne) {
  RedirectedConsole c;
  FileThatFailsToClose file(0);
  // The place 0x10 is passed but not shown, since a system failure is written as its message
  // alone. The files are closed as for any other failure.
  int status = c.report.report(RunError::systemFailure("DOS memory-arena error"), 0x10, {&file});
  EXPECT_EQ(c.written(), "\r\nDOS memory-arena error\r\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(file.closes, 1);
}

// The report at a terminal: written into the display at the screen's cursor,
// then the prompt, once, even after a second failure while closing.
TEST(FailureReport, AtATerminalTheReportLandsBelowTheLastLineAndThePromptComesOnce) {
  testing::FakeHost host;
  // Both ends have to be terminals here: the prompt needs someone to read it and a keyboard to
  // answer it.
  host.capabilities.inputTerminal = host.capabilities.outputTerminal = true;
  Display display(80, 25);
  StandardOutput output(host.streams);
  AnsiTerminal terminal(output, host.modes, host.capabilities, host.pace);
  DisplayScreen screen(display, output, &terminal);
  SystemConsole console(display, output, &terminal);
  screen.clear();
  screen.placeCursor(6, 1);
  screen.writeText("conference");
  screen.endLine();
  FileThatFailsToClose failing(61);
  int status = FailureReport(host.streams, host.capabilities, host.keyboard, host.process, console,
                             screen)
                   .report(RunError(5), 0x0070, {&failing});
  auto row = [&](int number) {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += display.cell(number, column).byte;
    // For a blank row the search returns npos, and adding 1 wraps it to 0, which gives an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(status, 5);
  // The cursor waits at the start of row 7. Each report begins with a line end, which leaves that
  // row empty, and finishes with another, so the reports land on rows 8 and 10 and the prompt on
  // row 12.
  EXPECT_EQ(row(7), "");
  EXPECT_EQ(row(8), "Illegal function call in module QUORVALS at address 1A2B:0070");
  EXPECT_EQ(row(9), "");
  EXPECT_EQ(row(10), "Disk full in module QUORVALS at address 1A2B:0070");
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(12), "Hit any key to return to system");
  // Two failures were reported, but the user is asked for one key only.
  EXPECT_EQ(host.keyboard.keysAwaited, 1);
  // Finished: the cursor shown below the prompt, echo given back.
  EXPECT_EQ(screen.cursorRow(), 13);
  EXPECT_TRUE(display.cursorVisible());
  EXPECT_FALSE(host.modes.echoHeld);
}

// Wherever the cursor stands when the failure comes, and however the report
// line wraps, the report keeps its layout: an empty row, the report, an
// empty row, the prompt, and the cursor on the row below it, the whole
// screen scrolling at its last row as the console scrolls it.
TEST(FailureReport, TheReportKeepsItsLayoutAtTheBottomAndWhenItWraps) {
  const std::string line = "Illegal function call in module QUORVALS at address 1A2B:0070";
  const std::string prompt = "Hit any key to return to system";
  // The report line has 61 characters: one row at 80 columns, and two at 40, with 40 and 21
  // characters. The prompt has 31 and fits either width.
  for (int width : {80, 40}) {
    for (int start : {6, 23, 24, 25}) {
      SCOPED_TRACE(::testing::Message() << width << " columns, from row " << start);
      testing::FakeHost host;
      host.capabilities.inputTerminal = host.capabilities.outputTerminal = true;
      Display display(width, 25);
      StandardOutput output(host.streams);
      AnsiTerminal terminal(output, host.modes, host.capabilities, host.pace);
      DisplayScreen screen(display, output, &terminal);
      SystemConsole console(display, output, &terminal);
      screen.clear();
      screen.placeCursor(static_cast<std::int16_t>(start), 1);
      FileThatFailsToClose file(0);
      FailureReport(host.streams, host.capabilities, host.keyboard, host.process, console, screen)
          .report(RunError(5), 0x0070, {&file});
      auto row = [&](int number) {
        std::string text;
        for (int column = 1; column <= width; ++column) text += display.cell(number, column).byte;
        return text.substr(0, text.find_last_not_of(' ') + 1);
      };
      const int reportRows = width == 80 ? 1 : 2;
      // The three added rows are the empty one before the report, the empty one after it and the
      // prompt. From row 6 at 80 columns the cursor ends on row 10; from row 23 it would be 27, so
      // the screen scrolls twice and the cursor stays on 25.
      const int cursor = std::min(start + reportRows + 3, 25);
      EXPECT_EQ(screen.cursorRow(), cursor);
      EXPECT_EQ(screen.cursorColumn(), 1);
      // The screen's idea of the cursor and the display's must agree after scrolling, or later
      // text would land on the wrong row.
      EXPECT_EQ(display.cursorRow(), cursor);
      EXPECT_EQ(row(cursor), "");
      // Rows are counted back from the cursor, so the same checks hold whether or not the screen
      // has scrolled.
      EXPECT_EQ(row(cursor - 1), prompt);
      EXPECT_EQ(row(cursor - 2), "");
      for (int part = 0; part < reportRows; ++part) {
        // The break at 40 falls right behind QUORVALS, so the space opens the second row and is
        // not lost when row trims the end of the first.
        EXPECT_EQ(row(cursor - 2 - reportRows + part), line.substr(static_cast<std::size_t>(part * width), static_cast<std::size_t>(width)));
      }
      EXPECT_EQ(row(cursor - 3 - reportRows), "");
    }
  }
}

}  // namespace
}  // namespace quorvalist
