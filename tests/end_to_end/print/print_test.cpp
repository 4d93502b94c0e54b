// The print switch end to end, with a fake interpreter named by COMSPEC.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "end_to_end/program/program.hpp"
#include "support/board.hpp"

namespace quorvalist::testing {
namespace {

// Records its arguments, keeps a copy of the listing as it finds it, says
// something and fails: none of which may stop the run.
constexpr const char* fakeInterpreter =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.txt\n"
    "cp conflist.txt seen.txt\n"
    "printf 'fake interpreter output\\r\\n'\n"
    "exit 3\n";

// Writes the fake interpreter into the board and returns its absolute path, the form COMSPEC needs
// here. The chmod is required because a file made through ofstream has no execute permission, and
// the program could then not start it.
std::string makeFake(const BoardDirectory& board) {
  board.write("fake.sh", fakeInterpreter);
  const std::string path = (board.path() / "fake.sh").string();
  ::chmod(path.c_str(), 0755);
  return path;
}

// The fake puts each argument in brackets, so args.txt shows where one argument ends and the next
// begins: "[/C][copy conflist.txt prn]" is two arguments, the whole copy command being the second.
// The fake also exits with 3, yet the run must still end with 0.
TEST(Print, HandsCopyConflistTxtPrnToTheInterpreterAfterTheListingIsComplete) {
  // Blanks after the switch do not count: cmd.exe leaves one before "> log".
  for (const char* tail : {"/PR", "/pr", "   /Pr", "/PR \t"}) {
    SCOPED_TRACE(tail);
    BoardDirectory board;
    board.write("mconf.dat", record("One", "a") + record("Two", "b"));
    const std::string fake = makeFake(board);
    // This environment replaces the test's own, so PATH has to be given: the fake finds cp through
    // it.
    Outcome outcome = board.run({tail}, {"PATH=/usr/bin:/bin", "COMSPEC=" + fake});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(board.read("args.txt"), "[/C][copy conflist.txt prn]");
    const std::string listing = fileLine("    1", "One", "a") + fileLine("    2", "Two", "b");
    // seen.txt was copied while the interpreter ran and conflist.txt is read after the run. Both
    // must equal the full listing, which rules out lines written only after the print command.
    EXPECT_EQ(board.read("seen.txt"), listing);
    EXPECT_EQ(board.read("conflist.txt"), listing);
    // The printing message, the interpreter's own output, then "Done!".
    EXPECT_TRUE(std::regex_search(
        outcome.output,
        std::regex("    2  Two[^\n]*\r\nPrinting output\\. Please wait\\.\\.\r\n"
                   "fake interpreter output\r\nDone! {26}\r\n(\r\n){5}$")))
        << outcome.output;
  }
}

TEST(Print, AFailedPrintCommandIsToldOnTheStandardErrorAndTheRunStillEndsWell) {
  // Each ending becomes the whole body of a script. In the last one "$$" is the script's own
  // process number, so the script ends itself with SIGTERM, which is signal 15 in the expected
  // message.
  const struct {
    const char* ending;
    const char* told;
  } cases[] = {
      {"exit 0", ""},
      {"exit 3", "quorvalist: the print command ended with status 3: the list may not be printed\n"},
      {"kill -TERM $$", "quorvalist: the print command ended by signal 15: the list may not be printed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    BoardDirectory board;
    board.write("mconf.dat", record("One", "a"));
    board.write("fake.sh", std::string("#!/bin/sh\n") + c.ending + "\n");
    ::chmod((board.path() / "fake.sh").c_str(), 0755);
    Outcome outcome = board.run({"/PR"}, {"PATH=/usr/bin:/bin", "COMSPEC=" + (board.path() / "fake.sh").string()});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, c.told);
    // These scripts print nothing, so "Done!" must follow the printing message directly, whatever
    // the way the script ended.
    EXPECT_TRUE(std::regex_search(outcome.output, std::regex("wait\\.\\.\r\nDone! {26}\r\n(\r\n){5}$")))
        << outcome.output;
    EXPECT_EQ(board.read("conflist.txt"), fileLine("    1", "One", "a"));
  }
}

TEST(Print, TheShippedInterpreterCopiesToAFileAndAnswersAsDosWould) {
  BoardDirectory board;
  board.write("mconf.dat", record("One", "a"));
  board.write("source.txt", "hello\r\n");
  // Copied from a DOS machine: found in any letters' case, the first in
  // byte order.
  board.write("LISTING.TXT", "upper\r\n");
  board.write("Listing.Txt", "mixed\r\n");
  // The interpreter is looked for in the directory of the built program, so both must be built
  // into the same place.
  const std::string shipped =
      std::filesystem::path(QUORVALIST_PROGRAM).parent_path() / "quorvalist-command";
  // The cases share one board and run in order. "listing.txt" matches two files in another case
  // and gets LISTING.TXT, since "I" (0x49) sorts before "i" (0x69); "Listing.Txt" is spelled
  // exactly and gets its own file.
  const struct {
    std::string command;
    std::string output;
  } cases[] = {
      {"copy source.txt target.txt", "        1 file(s) copied.\r\n"},
      {"COPY source.txt NUL", "        1 file(s) copied.\r\n"},
      {"copy source.txt con", "hello\r\n        1 file(s) copied.\r\n"},
      {"copy listing.txt con", "upper\r\n        1 file(s) copied.\r\n"},
      {"copy Listing.Txt con", "mixed\r\n        1 file(s) copied.\r\n"},
      {"copy listing.tx? con", "File not found - listing.tx?\r\n"},
      {"copy missing.txt prn", "File not found - missing.txt\r\n"},
      {"dir", "Bad command or file name\r\n"},
      {"copy a", "Bad command or file name\r\n"},
      {"copy *.txt $(touch pwned) x", "Bad command or file name\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string output;
    // The single quotes keep the shell that popen starts from expanding "*" or "$(...)", so the
    // interpreter gets the command as one argument. A command in the table must therefore hold no
    // single quote itself.
    const std::string line = "cd '" + board.path().string() + "' && '" + shipped + "' /C '" +
                             c.command + "' 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    EXPECT_EQ(output, c.output);
  }
  EXPECT_EQ(board.read("target.txt"), "hello\r\n");
  // The file would exist only if something on the way had run the "$(touch pwned)" in the last
  // case.
  EXPECT_FALSE(board.exists("pwned"));
}

}  // namespace
}  // namespace quorvalist::testing
