// The host behind every host interface: POSIX (the files of host/posix/)
// or Win32 (those of host/windows/); CMake builds one of the two.
#pragma once

#include "host/system.hpp"

namespace quorvalist {

class HostSystem final : public System {
 public:
  // The host's start: a standard handle that the program was started
  // without is opened on the null device before any file is; a reader of
  // the standard output that went away, or a file-size limit, must not end
  // the run (the failed write is dropped, or becomes "Disk full"); and the
  // signals that end or stop the program give the terminal back first.
  // `argc` and `argv` as main received them; a Win32 host reads its
  // command line whole from the host instead.
  HostSystem(int argc, char** argv);
  FileResult openFile(const char* name, Access access) override;
  FileResult createFile(const char* name) override;
  CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) override;
  bool lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) override;
  CountResult write(int handle, std::span<const char> bytes) override;
  bool writableWithin(int handle, int milliseconds) override;
  HostFault truncate(int handle) override;
  HostFault closeFile(int handle) override;
  bool sameFile(int handle, int other) override;
  void writeOutput(std::string_view bytes) override;
  void writeError(std::string_view bytes) override;
  bool errorIsOutput() override;
  std::uint16_t codeSegment() override;
  bool inputIsTerminal() override;
  bool outputIsTerminal() override;
  TerminalSize terminalSize() override;
  TerminalTraits terminalTraits() override;
  std::string inTerminalCharacterSet(char32_t codePoint) override;
  void takeTerminal(std::string_view giveBack, std::string_view takeAgain) override;
  void giveTerminal() override;
  std::optional<int> cursorColumnAfter(std::string_view drawn) override;
  bool terminalDisturbed() override;
  void awaitKey(int milliseconds, WaitingScreen& screen) override;
  const char* const* environment() override;
  std::string defaultInterpreter() override;
  Launched runProgram(const std::string& path, const std::vector<std::string>& arguments,
                    WaitingScreen* screen) override;
  bool frameDue() override;
  void frameShown() override;

  // From now on an arithmetic trap (SIGFPE raised by an instruction of the
  // program, or a Win32 integer divide exception) throws an ArithmeticTrap
  // at the trapping instruction: a division, or an overflow for a POSIX
  // integer-overflow trap. Code that can trap must be built with
  // -fnon-call-exceptions.
  void trapArithmetic();
  // The text after the program's name. A POSIX host hands the arguments
  // over already split, so they are joined by single spaces; a Win32 host
  // keeps the command line whole, and the tail is taken from it as typed.
  std::string commandTail();

 private:
  std::string tail_;
};

}  // namespace quorvalist
