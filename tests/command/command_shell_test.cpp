#include "command/command_shell.hpp"

#include <gtest/gtest.h>

#include <string>

#include "screen/ansi_terminal.hpp"
#include "core/run_error.hpp"
#include "screen/system_console.hpp"
#include "support/failure_of.hpp"
#include "support/fake_system.hpp"

namespace quorvalist {
namespace {

// A redirected screen on the fake system: launches show up in its output.
struct Shell {
  testing::FakeSystem system;
  Display display{80, 25};
  StandardOutput output{system};
  TextScreen screen{display, output, nullptr, true};
  CommandShell shell{system, screen, output, nullptr};
};

// A screen mirrored onto a fake terminal, cleared, with input and output
// both terminals.
struct TerminalShell {
  TerminalShell() {
    system.outputTerminal = true;
    system.inputTerminal = true;
    screen.clear();
  }
  testing::FakeSystem system;
  Display display{80, 25};
  StandardOutput output{system};
  AnsiTerminal terminal{output, system, system, system};
  TextScreen screen{display, output, &terminal, false};
  SystemConsole console{display, output, &terminal};
  CommandShell shell{system, screen, output, &console};

  std::string row(int number) const {
    std::string text;
    for (int column = 1; column <= display.width(); ++column) text += display.cell(number, column).byte;
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST(CommandShell, TheInterpreterIsTheFirstEntryThatBeginsWithComspec) {
  const struct {
    std::vector<std::string> environment;
    const char* interpreter;
  } cases[] = {
      {{"PATH=/bin", "COMSPEC=/usr/local/bin/dosish", "COMSPEC=/second"}, "/usr/local/bin/dosish"},
      {{"comspec=/lower", "COMSPECX=/longer", "XCOMSPEC=/x"}, "/opt/quorvalist/command"},
      {{}, "/opt/quorvalist/command"},
      {{"COMSPEC="}, ""},
  };
  for (const auto& c : cases) {
    Shell s;
    s.system.environmentEntries = c.environment;
    EXPECT_EQ(s.shell.interpreter(), c.interpreter);
  }
}

TEST(CommandShell, RunsTheCommandWithSlashCAndWaits) {
  Shell s;
  s.system.environmentEntries = {"COMSPEC=/bin/fake"};
  s.screen.writeChars("before");
  s.shell.run("copy conflist.txt prn");
  s.screen.writeChars("after");
  s.output.flush();
  // What the program had buffered went out before the command ran.
  EXPECT_EQ(s.system.output, "before<run /bin/fake [/C] [copy conflist.txt prn]>after");

  Shell empty;
  empty.shell.run("");
  EXPECT_EQ(empty.system.launches, (std::vector<std::string>{"<run /opt/quorvalist/command"}));
}

TEST(CommandShell, CommandLengthsUpTo124AreRun) {
  for (std::size_t length : {124u, 125u, 300u}) {
    SCOPED_TRACE(length);
    Shell s;
    EXPECT_EQ(testing::failureOf([&] { s.shell.run(std::string(length, 'x')); }), length <= 124 ? 0 : 5);
    EXPECT_EQ(s.system.launches.size(), length <= 124 ? 1u : 0u);
  }
}

TEST(CommandShell, AnInterpreterThatCannotStartFailsAfterTheScreenIsTakenBack) {
  const struct {
    Launch launch;
    int failure;
  } cases[] = {{Launch::noMemory, 7}, {Launch::refused, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    TerminalShell t;
    t.system.launch = c.launch;
    t.screen.placeCursor(25, 7);
    EXPECT_EQ(testing::failureOf([&] { t.shell.run("copy conflist.txt prn"); }), c.failure);
    // Taken back: the cursor hidden, and the bottom row where the command
    // left the cursor ended by a line end.
    EXPECT_TRUE(t.system.echoHeld);
    EXPECT_FALSE(t.display.cursorVisible());
    EXPECT_EQ(t.screen.cursorRow(), 24);
    EXPECT_EQ(t.screen.cursorColumn(), 1);
  }
}

TEST(CommandShell, TheCommandWritesIntoTheDisplayAndTheCursorKeepsTheUsersShape) {
  TerminalShell t;
  t.screen.placeCursor(9, 2);
  t.screen.writeChars("Printing");
  t.screen.endLine();
  t.system.commandWrites = "one\r\ntwo\tx\r\n";
  t.system.output.clear();
  t.shell.run("copy conflist.txt prn");
  const std::string sent = t.system.output;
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
