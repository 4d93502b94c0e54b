// The program on Windows: files that another program holds without sharing,
// and the print switch through the host's own cmd.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "end_to_end/program/program.hpp"
#include "support/board.hpp"

namespace quorvalist::testing {
namespace {

TEST(Windows, AFileHeldWithoutSharingIsPermissionDenied) {
  const struct {
    const char* held;
    const char* step;
  } cases[] = {{"mconf.dat", "0041"}, {"conflist.txt", "004A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    BoardDirectory board;
    board.write("mconf.dat", record("One", "a"));
    board.write("conflist.txt", "old listing\r\n");
    HANDLE held = CreateFileW((board.path() / c.held).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Outcome outcome = board.run();
    CloseHandle(held);
    EXPECT_EQ(outcome.status, 70);
    EXPECT_TRUE(std::regex_search(
        outcome.output, std::regex(std::string("\r\n\r\nPermission denied in module QUORVALS at "
                                               "address [0-9A-F]{4}:") +
                                   c.step + "\r\n$")))
        << outcome.output;
    EXPECT_EQ(board.read("conflist.txt"), "old listing\r\n");
    EXPECT_EQ(board.read("mconf.dat"), record("One", "a"));
  }
}

TEST(Windows, WithoutComspecThePrintCommandGoesToCmdExeOfTheSystemDirectory) {
  for (const char* tail : {"/PR", "   /pr", "/Pr"}) {
    SCOPED_TRACE(tail);
    BoardDirectory board;
    board.write("mconf.dat", record("One", "a"));
    Outcome outcome = board.run({tail}, testEnvironment("COMSPEC"));
    // Started, whatever cmd.exe made of the copy: the run goes on to "Done!"
    // (an interpreter that cannot start stops it with 5).
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Printing output. Please wait..\r\n"), std::string::npos)
        << outcome.output;
    EXPECT_TRUE(outcome.output.ends_with("Done!                          \r\n\r\n\r\n\r\n\r\n\r\n"))
        << outcome.output;
    EXPECT_EQ(board.read("conflist.txt"), fileLine("    1", "One", "a"));
  }
}

}  // namespace
}  // namespace quorvalist::testing
