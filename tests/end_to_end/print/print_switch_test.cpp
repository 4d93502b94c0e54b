// The print switch end to end, the same on every host: which command lines
// print, and an interpreter that cannot be started.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "end_to_end/program/program.hpp"
#include "support/board.hpp"

namespace quorvalist::testing {
namespace {

#if defined(_WIN32)
constexpr const char* missingInterpreter = "C:\\no\\such\\interpreter.exe";
#else
constexpr const char* missingInterpreter = "/no/such/interpreter";
#endif

std::vector<std::string> environmentWithComspec(const std::string& interpreter) {
  std::vector<std::string> environment = testEnvironment("COMSPEC");
  environment.push_back("COMSPEC=" + interpreter);
  return environment;
}

TEST(PrintSwitch, WithoutTheSwitchNothingIsPrinted) {
  // An interpreter that cannot start would stop the run with 5 if the run
  // tried to print.
  const std::vector<std::vector<std::string>> tails = {
      {}, {"/PRN"}, {"-PR"}, {"PR"}, {"/P", "R"}, {"/PR", "/PR"}, {"\t/PR"}, {"/PR\xe9"}};
  for (const auto& tail : tails) {
    SCOPED_TRACE(tail.empty() ? std::string("(none)") : tail[0]);
    BoardDirectory board;
    board.write("mconf.dat", record("One", "a"));
    Outcome outcome = board.run(tail, environmentWithComspec(missingInterpreter));
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("Printing"), std::string::npos);
  }
}

TEST(PrintSwitch, AnInterpreterThatCannotStartStopsTheRunAfterThePrintingMessage) {
  BoardDirectory board;
  board.write("mconf.dat", record("One", "a"));
  board.write("text.exe", "not a program");
  for (const std::string& interpreter :
       {std::string(missingInterpreter), (board.path() / "text.exe").string()}) {
    SCOPED_TRACE(interpreter);
    Outcome outcome = board.run({"/PR"}, environmentWithComspec(interpreter));
    EXPECT_EQ(outcome.status, 5);
    EXPECT_TRUE(std::regex_search(
        outcome.output,
        std::regex("Printing output\\. Please wait\\.\\.\r\n\r\nIllegal function call in module "
                   "QUORVALS at address [0-9A-F]{4}:012D\r\n$")))
        << outcome.output;
    EXPECT_EQ(board.read("conflist.txt"), fileLine("    1", "One", "a"));
  }
}

}  // namespace
}  // namespace quorvalist::testing
