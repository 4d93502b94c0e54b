// Running one command line through the interpreter COMSPEC names, or the host's.
#include "command/command_shell.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "core/run_error.hpp"

namespace quorvalist {

std::string CommandShell::interpreter() {
  static constexpr char name[] = "COMSPEC=";
  for (const char* const* entry = system_.environment(); *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, name, sizeof name - 1) == 0) return *entry + sizeof name - 1;
  }
  return system_.defaultInterpreter();
}

std::string CommandShell::run(std::string_view command) {
  if (command.size() > maximumCommand) throw RunError(5);
  std::vector<std::string> arguments;
  if (!command.empty()) arguments = {"/C", std::string(command)};
  const std::string program = interpreter();

  // Giving memory back to the system has no counterpart here: the
  // interpreter is a process with memory of its own.
  output_.flush();
  screen_.handOver();
  const Launched launch = system_.runProgram(program, arguments, commandScreen_);
  screen_.takeBack();

  if (launch == Launch::noMemory) throw RunError(7);
  if (launch == Launch::noHandle) throw RunError(67);
  if (launch == Launch::refused) throw RunError(5);
  // The run goes on whatever the command did; only the user is told, in
  // one line that fits the 80 columns below the screen.
  if (launch.signal == 0 && launch.status == 0) return {};
  const std::string how = launch.signal != 0 ? "by signal " + std::to_string(launch.signal)
                                             : "with status " + std::to_string(launch.status);
  return "quorvalist: the print command ended " + how + ": the list may not be printed\n";
}

}  // namespace quorvalist
