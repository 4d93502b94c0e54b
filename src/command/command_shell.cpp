// Running one command line through the interpreter COMSPEC names, or the host's.
#include "command/command_shell.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_error.hpp"

namespace quorvalist {

namespace {

// What the exit statuses of the interpreter shipped with the program mean
// (its header lists them), each in words that fit one line of 80 columns
// after "quorvalist: "; null for a status that names no cause of its own.
const char* shippedInterpreterCause(int status) {
  switch (status) {
    case 3: return "the print scheduler is not running: start CUPS; lpstat -r checks it";
    case 4: return "the printer is stopped: the list waits in its queue for cupsenable";
    case 5: return "the printer refuses jobs (cupsreject): the list is not printed";
    default: return nullptr;
  }
}

// True when `program` is the interpreter shipped with the program, taken
// because COMSPEC names none: only its statuses have a meaning known here.
// It lies beside the program as "quorvalist-command" or is installed as
// "quorvalist/command"; the host's own interpreter (cmd.exe) is neither.
bool isShippedInterpreter(const std::string& program, const std::string& fallback) {
  if (program.empty() || program != fallback) return false;
  const std::string_view path = program;
  static constexpr std::string_view names[] = {"/quorvalist-command", "/quorvalist/command"};
  for (const std::string_view name : names) {
    if (path.size() > name.size() && path.substr(path.size() - name.size()) == name) return true;
  }
  return false;
}

}  // namespace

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
  const bool shipped = isShippedInterpreter(program, system_.defaultInterpreter());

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
  if (launch.signal == 0 && shipped) {
    if (const char* cause = shippedInterpreterCause(launch.status)) {
      return "quorvalist: " + std::string(cause) + "\n";
    }
  }
  const std::string how = launch.signal != 0 ? "by signal " + std::to_string(launch.signal)
                                             : "with status " + std::to_string(launch.status);
  return "quorvalist: the print command ended " + how + ": the list may not be printed\n";
}

}  // namespace quorvalist
