/*
 * Checks how a command line becomes a call to an interpreter and how the end of that call is
 * reported, with no real process started. A fake launcher supplies the environment entries and the
 * path of the shipped interpreter, and records each launch as text. A call is prepared first, then
 * run; its shipped flag later decides how the exit status is read. Failures are compared as error
 * numbers, where 0 means that nothing was thrown.
 */
#include "command/command_shell.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failure_of.hpp"
#include "support/fake_host.hpp"

namespace quorvalist {
namespace {

// The name must match in capitals with "=" right after it, so "comspec=", "COMSPECX=" and
// "XCOMSPEC=" are all passed over. An entry with nothing after "=" still counts as found: the
// result is empty, not the shipped path.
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
    testing::FakeLauncher launcher;
    launcher.environmentEntries = c.environment;
    EXPECT_EQ(CommandShell(launcher).interpreter(), c.interpreter);
  }
}

TEST(CommandShell, ACallIsSlashCAndTheCommandThroughTheInterpreterFound) {
  testing::FakeLauncher launcher;
  CommandShell shell(launcher);
  const CommandShell::Call shipped = shell.prepare("copy conflist.txt prn");
  EXPECT_EQ(shipped.program, "/opt/quorvalist/command");
  EXPECT_EQ(shipped.arguments, (std::vector<std::string>{"/C", "copy conflist.txt prn"}));
  EXPECT_TRUE(shipped.shipped);
  // An empty command drops the /C as well, not just the text after it.
  EXPECT_TRUE(shell.prepare("").arguments.empty());
  // The longest command accepted is 124 characters; one more throws error 5.
  EXPECT_EQ(testing::failureOf([&] { shell.prepare(std::string(124, 'x')); }), 0);
  EXPECT_EQ(testing::failureOf([&] { shell.prepare(std::string(125, 'x')); }), 5);

  // Changed after the shell was built and used: the next prepare must see it, so the interpreter
  // may not be remembered between calls.
  launcher.environmentEntries = {"COMSPEC=/bin/dosish"};
  const CommandShell::Call named = shell.prepare("copy conflist.txt prn");
  EXPECT_EQ(named.program, "/bin/dosish");
  EXPECT_FALSE(named.shipped);
  shell.run(named, nullptr);
  // The command stays one argument, spaces included. The single entry also shows that the earlier
  // prepare calls launched nothing.
  EXPECT_EQ(launcher.launches, (std::vector<std::string>{"<run /bin/dosish [/C] [copy conflist.txt prn]"}));
}

TEST(CommandShell, WithoutComspecAndWithNoInterpreterOfItsOwnTheCallNamesNone) {
  // The host found no interpreter shipped with the program that may run:
  // the launch of no program is refused, as the outcome below counts it.
  testing::FakeLauncher launcher;
  launcher.interpreter.clear();
  const CommandShell::Call call = CommandShell(launcher).prepare("copy conflist.txt prn");
  EXPECT_EQ(call.program, "");
  // Not taken from COMSPEC, yet not shipped either: the flag needs a path that was really found.
  EXPECT_FALSE(call.shipped);
}

TEST(CommandShell, TheOutcomeIsAFailureANoteOrNothing) {
  const auto ended = [](int status, int signal) {
    Launched launched;
    launched.status = status;
    launched.signal = signal;
    return launched;
  };
  const std::string generic = "quorvalist: the print command ended ";
  // Statuses 3 to 11 have their own meaning only for the shipped interpreter: 6 is silent there
  // but gives the generic note for another one. A signal is reported even with status 0.
  const struct {
    Launched launched;
    bool shipped;
    int failure;
    std::string note;
  } cases[] = {
      {ended(0, 0), true, 0, ""},
      {ended(3, 0), true, 0,
       "quorvalist: the print scheduler is not running: start CUPS; lpstat -r checks it\n"},
      {ended(4, 0), true, 0,
       "quorvalist: the printer is stopped: the list waits in its queue for cupsenable\n"},
      {ended(5, 0), true, 0,
       "quorvalist: the printer refuses jobs (cupsreject): the list is not printed\n"},
      {ended(6, 0), true, 0, ""},
      {ended(7, 0), true, 0,
       "quorvalist: there is no default printer: lpadmin -d NAME (as root) makes one\n"},
      {ended(8, 0), true, 0,
       "quorvalist: LPDEST or PRINTER names no printer: name one that lpstat -v lists\n"},
      {ended(9, 0), true, 0,
       "quorvalist: lpoptions names a default that is gone: lpoptions -d NAME sets one\n"},
      {ended(10, 0), true, 0,
       "quorvalist: the remote print server does not answer: check it and the network\n"},
      {ended(11, 0), true, 0,
       "quorvalist: the list was replaced in a shared folder: print from one of your own\n"},
      {ended(6, 0), false, 0, generic + "with status 6: the list may not be printed\n"},
      {ended(3, 0), false, 0, generic + "with status 3: the list may not be printed\n"},
      {ended(11, 0), false, 0, generic + "with status 11: the list may not be printed\n"},
      {ended(12, 0), true, 0, generic + "with status 12: the list may not be printed\n"},
      {ended(0, 2), true, 0, generic + "by signal 2: the list may not be printed\n"},
      {Launched(Launch::noMemory), true, 7, ""},
      {Launched(Launch::noHandle), true, 67, ""},
      {Launched(Launch::refused), false, 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note + std::to_string(c.failure));
    CommandShell::Call call;
    call.shipped = c.shipped;
    // Declared outside the lambda so that it stays empty when outcome throws.
    std::string note;
    EXPECT_EQ(testing::failureOf([&] { note = CommandShell::outcome(call, c.launched); }), c.failure);
    EXPECT_EQ(note, c.note);
    // One row of an 80-column terminal.
    EXPECT_LE(note.size(), 81u);
  }
}

}  // namespace
}  // namespace quorvalist
