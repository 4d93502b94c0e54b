// The program on Windows: files that another program holds without sharing,
// and the print switch through the host's own cmd.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "end_to_end/program.hpp"
#include "support/board.hpp"

namespace quorvalist::testing {
namespace {

// The test's own environment without any COMSPEC entry, in whatever case.
std::vector<std::string> environmentWithoutComspec() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a run of null-terminated strings closed by an empty one. With "A=1", "B=2" and
  // the empty string, entry moves on 4 characters twice and then finds the closing null.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // The 8 characters compared include the "=", so a variable named COMSPECX would be kept.
    if (_wcsnicmp(entry, L"COMSPEC=", 8) != 0) entries.push_back(std::filesystem::path(entry).string());
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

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
    // Share mode 0 refuses other opens of the file until the handle is closed, so the run has to
    // happen before CloseHandle.
    HANDLE held = CreateFileW((board.path() / c.held).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Outcome outcome = board.run();
    // Released before the reads below, which would otherwise meet the same refusal.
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
  // Leading blanks and letter case do not matter to the switch. A trailing blank, a further
  // letter, or the two letters split over two arguments make it something else, and then nothing
  // is printed.
  const struct {
    std::vector<std::string> tail;
    bool prints;
  } cases[] = {
      {{"/PR"}, true}, {{"   /pr"}, true}, {{"/Pr"}, true},
      {{}, false},     {{"/PR "}, false},  {{"/PRN"}, false}, {{"/P", "R"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail.empty() ? std::string("(none)") : c.tail[0]);
    BoardDirectory board;
    board.write("mconf.dat", record("One", "a"));
    Outcome outcome = board.run(c.tail, environmentWithoutComspec());
    // Whatever cmd.exe made of the copy, the run goes on to "Done!".
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    // Both sides are bools, so this one check also demands that the message is absent where prints
    // is false.
    EXPECT_EQ(outcome.output.find("Printing output. Please wait..\r\n") != std::string::npos,
              c.prints)
        << outcome.output;
    EXPECT_TRUE(outcome.output.ends_with("Done!                          \r\n\r\n\r\n\r\n\r\n\r\n"))
        << outcome.output;
    EXPECT_EQ(board.read("conflist.txt"), fileLine("    1", "One", "a"));
  }
}

TEST(Windows, AnInterpreterThatCannotStartStopsTheRunAfterThePrintingMessage) {
  BoardDirectory board;
  board.write("mconf.dat", record("One", "a"));
  // The second interpreter exists but holds plain text, so finding the file succeeds and starting
  // it is what fails.
  board.write("text.exe", "not a program");
  for (const std::string& interpreter :
       {std::string("C:\\no\\such\\interpreter.exe"), (board.path() / "text.exe").string()}) {
    SCOPED_TRACE(interpreter);
    // Any inherited COMSPEC goes first, so that the entry added next is the sole one.
    std::vector<std::string> environment = environmentWithoutComspec();
    environment.push_back("COMSPEC=" + interpreter);
    Outcome outcome = board.run({"/PR"}, environment);
    EXPECT_EQ(outcome.status, 5);
    EXPECT_TRUE(std::regex_search(
        outcome.output,
        std::regex("Printing output\\. Please wait\\.\\.\r\n\r\nIllegal function call in module "
                   "QUORVALS at address [0-9A-F]{4}:012D\r\n$")))
        << outcome.output;
    // The listing is complete although the run stopped with 5: it is written before the
    // interpreter is tried.
    EXPECT_EQ(board.read("conflist.txt"), fileLine("    1", "One", "a"));
  }
}

}  // namespace
}  // namespace quorvalist::testing
