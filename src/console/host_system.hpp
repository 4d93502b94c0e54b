// The host behind the System interface: POSIX (host_system_posix.cpp) or
// Win32 (host_system_windows.cpp).
#pragma once

#include "console/system.hpp"

namespace quorvalist {

class HostSystem final : public System {
 public:
  // A reader of the standard output that went away must not end the run:
  // SIGPIPE is ignored and the failed write dropped.
  // `argc` and `argv` as main received them.
  HostSystem(int argc, char** argv);
  FileResult openFile(const char* name, Access access) override;
  FileResult createFile(const char* name) override;
  CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) override;
  CountResult write(int handle, std::span<const char> bytes) override;
  HostFault truncate(int handle) override;
  HostFault closeFile(int handle) override;
  void writeOutput(std::string_view bytes) override;
  std::uint16_t codeSegment() override;
  std::unique_ptr<Terminal> openTerminal(StandardOutput& output) override;
  bool inputIsTerminal() override;
  bool outputIsTerminal() override;
  TerminalSize terminalSize() override;
  void holdEcho() override;
  void releaseEcho() override;
  void awaitKey(int milliseconds) override;
  void trapArithmetic() override;
  std::string commandTail() override;
  const char* const* environment() override;
  std::string defaultInterpreter() override;
  Launch runProgram(const std::string& path, const std::vector<std::string>& arguments) override;
  std::optional<std::pair<int, int>> askCursorPosition(int milliseconds) override;
  std::int64_t milliseconds() override;
  void restoreOnSignal(std::string_view bytes) override;

 private:
  int argc_;
  char** argv_;
};

}  // namespace quorvalist
