// The command line end to end, the same on every host: help and the
// version touch nothing, other command lines list without printing and say
// so, and failures reach the standard error when no one sees the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "end_to_end/program/program.hpp"
#include "run/usage.hpp"
#include "support/board.hpp"

namespace quorvalist::testing {
namespace {

std::size_t entriesIn(const BoardDirectory& board) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(board.path())) ++count;
  return count;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A line of text ends with CR LF on Windows, with LF elsewhere.
#if defined(_WIN32)
constexpr const char* textLineEnd = "\r\n";
#else
constexpr const char* textLineEnd = "\n";
#endif

TEST(CommandLine, HelpAndTheVersionTouchNoFileAndDrawNothing) {
  const struct {
    std::vector<std::string> tail;
    std::string_view output;
  } cases[] = {
      {{"--help"}, helpText()}, {{"-h"}, helpText()},     {{"/?"}, helpText()},
      {{"--HELP"}, helpText()}, {{"--version"}, versionText()},
  };
  EXPECT_EQ(versionText(), std::string("quorvalist 1.0") + textLineEnd);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail[0]);
    BoardDirectory board;
    Outcome outcome = board.run(c.tail);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(entriesIn(board), 0u) << "no mconf.dat and no conflist.txt are made";
  }
}

TEST(CommandLine, AnyOtherCommandLineListsAndSaysThatNothingWasPrinted) {
  const struct {
    std::vector<std::string> tail;
    const char* note;  // empty: nothing on the standard error
  } cases[] = {
      {{}, ""},
      {{"/pr"}, ""},
      {{"/PR", "extra"}, "\"/PR extra\""},
      {{"/X", "  "}, "\"/X\""},
      {{"--helpme"}, "\"--helpme\""},
      {{"lp\tt"}, "\"lp?t\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail.empty() ? std::string("(none)") : c.tail[0]);
    BoardDirectory board;
    board.write("mconf.dat", record("One", "a"));
    // COMSPEC names nothing that could run: printing would fail the run.
    std::vector<std::string> environment = testEnvironment("COMSPEC");
    environment.push_back("COMSPEC=" + (board.path() / "no-such-interpreter").string());
    Outcome outcome = board.run(c.tail, environment);
    const bool prints = c.tail.size() == 1 && c.tail[0] == "/pr";
    EXPECT_EQ(outcome.status, prints ? 5 : 0) << outcome.output;
    EXPECT_EQ(board.read("conflist.txt"), fileLine("    1", "One", "a"));
    if (*c.note == '\0') {
      EXPECT_EQ(outcome.errors.find("not printed"), std::string::npos) << outcome.errors;
    } else {
      EXPECT_EQ(outcome.errors, std::string("quorvalist: ") + c.note +
                                    " is not /PR: the list was made, not printed" + textLineEnd);
      EXPECT_EQ(outcome.output.find("Printing"), std::string::npos);
    }
  }
}

TEST(CommandLine, AFailureAlsoGoesToTheStandardErrorUnlessThatIsTheOutput) {
  BoardDirectory board;
  board.write("mconf.dat", record("One", "a") + record(std::string(41, 'X'), "b"));
  Outcome outcome = board.run();
  EXPECT_EQ(outcome.status, 5);
  const std::string report = "Illegal function call in module QUORVALS at address [0-9A-F]{4}:0070";
  EXPECT_TRUE(std::regex_search(outcome.output, std::regex("\r\n\r\n" + report + "\r\n$"))) << outcome.output;
  EXPECT_TRUE(std::regex_match(outcome.errors, std::regex("quorvalist: " + report + textLineEnd))) << outcome.errors;

  // "> log 2>&1": the line stands in the log once.
  Outcome merged = board.run({}, testEnvironment(), true);
  EXPECT_EQ(merged.status, 5);
  EXPECT_EQ(countOf(merged.output, "Illegal function call"), 1u) << merged.output;
}

}  // namespace
}  // namespace quorvalist::testing
