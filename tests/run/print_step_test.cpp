#include "run/print_step.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_error.hpp"
#include "screen/ansi_terminal.hpp"
#include "screen/display_screen.hpp"
#include "screen/redirected_screen.hpp"
#include "screen/system_console.hpp"
#include "support/failure_of.hpp"
#include "support/fake_host.hpp"

namespace quorvalist {
namespace {

// A redirected screen on the fake host: launches show up in its output.
struct Step {
  testing::FakeHost host;
  Display display{80, 25};
  StandardOutput output{host.streams};
  RedirectedScreen screen{display, output};
  PrintStep step{host.launcher, screen, output, nullptr};
};

// A screen mirrored onto a fake terminal, cleared, with input and output
// both terminals.
struct TerminalStep {
  TerminalStep() {
    host.capabilities.outputTerminal = true;
    host.capabilities.inputTerminal = true;
    screen.clear();
  }
  testing::FakeHost host;
  Display display{80, 25};
  StandardOutput output{host.streams};
  AnsiTerminal terminal{output, host.modes, host.capabilities, host.pace};
  DisplayScreen screen{display, output, &terminal};
  SystemConsole console{display, output, &terminal};
  PrintStep step{host.launcher, screen, output, &console};

  std::string row(int number) const {
    std::string text;
    for (int column = 1; column <= display.width(); ++column) text += display.cell(number, column).byte;
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST(PrintStep, RunsTheCommandWithSlashCAndWaits) {
  Step s;
  s.host.launcher.environmentEntries = {"COMSPEC=/bin/fake"};
  s.screen.writeChars("before");
  s.step.run("copy conflist.txt prn");
  s.screen.writeChars("after");
  s.output.flush();
  // What the program had buffered went out before the command ran.
  EXPECT_EQ(s.host.streams.output, "before<run /bin/fake [/C] [copy conflist.txt prn]>after");

  Step empty;
  empty.step.run("");
  EXPECT_EQ(empty.host.launcher.launches, (std::vector<std::string>{"<run /opt/quorvalist/command"}));
}

TEST(PrintStep, CommandLengthsUpTo124AreRun) {
  for (std::size_t length : {124u, 125u, 300u}) {
    SCOPED_TRACE(length);
    Step s;
    EXPECT_EQ(testing::failureOf([&] { s.step.run(std::string(length, 'x')); }), length <= 124 ? 0 : 5);
    EXPECT_EQ(s.host.launcher.launches.size(), length <= 124 ? 1u : 0u);
  }
}

TEST(PrintStep, AnInterpreterThatCannotStartFailsAfterTheScreenIsTakenBack) {
  const struct {
    Launch launch;
    int failure;
  } cases[] = {{Launch::noMemory, 7}, {Launch::refused, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    TerminalStep t;
    t.host.launcher.launch = c.launch;
    t.screen.placeCursor(25, 7);
    EXPECT_EQ(testing::failureOf([&] { t.step.run("copy conflist.txt prn"); }), c.failure);
    // Taken back: the cursor hidden, and the bottom row where the command
    // left the cursor ended by a line end.
    EXPECT_TRUE(t.host.modes.echoHeld);
    EXPECT_FALSE(t.display.cursorVisible());
    EXPECT_EQ(t.screen.cursorRow(), 24);
    EXPECT_EQ(t.screen.cursorColumn(), 1);
  }
}

TEST(PrintStep, TheCommandWritesIntoTheDisplayAndTheCursorKeepsTheUsersShape) {
  TerminalStep t;
  t.screen.placeCursor(9, 2);
  t.screen.writeChars("Printing");
  t.screen.endLine();
  t.host.launcher.commandWrites = "one\r\ntwo\tx\r\n";
  t.host.streams.output.clear();
  t.step.run("copy conflist.txt prn");
  const std::string sent = t.host.streams.output;
  const std::size_t run = sent.find("<run ");
  ASSERT_NE(run, std::string::npos);
  // The frame with the cursor shown below the text, then the launch on a
  // screen; no cursor shape is ever set at a terminal.
  EXPECT_EQ(sent.substr(0, run), "\x1b[9;2HPrinting\x1b[10;1H\x1b[?25h") << sent;
  EXPECT_EQ(sent.find(" q"), std::string::npos) << sent;
  EXPECT_EQ(sent.substr(run, sent.find('>') + 1 - run),
            "<run /opt/quorvalist/command [/C] [copy conflist.txt prn] on a screen>");
  // What it wrote stands in the display, and the screen goes on below it.
  EXPECT_EQ(t.row(10), "one");
  EXPECT_EQ(t.row(11), "two     x");
  EXPECT_EQ(t.screen.cursorRow(), 12);
  EXPECT_EQ(t.screen.cursorColumn(), 1);
  EXPECT_FALSE(t.display.cursorVisible());
}

}  // namespace
}  // namespace quorvalist
