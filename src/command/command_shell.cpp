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
// (its header lists them), each cause with its fix in words that fit one
// line of 80 columns after "quorvalist: "; empty for a status whose one
// line the interpreter's own answer is; null for a status that names no
// cause of its own.
const char* shippedInterpreterCause(int status) {
  switch (status) {
    case 3: return "the print scheduler is not running: start CUPS; lpstat -r checks it";
    case 4: return "the printer is stopped: the list waits in its queue for cupsenable";
    case 5: return "the printer refuses jobs (cupsreject): the list is not printed";
    // An empty list: nothing was there to print, and the answer said so.
    case 6: return "";
    case 7: return "there is no default printer: lpadmin -d NAME (as root) makes one";
    case 8: return "LPDEST or PRINTER names no printer: name one that lpstat -v lists";
    case 9: return "lpoptions names a default that is gone: lpoptions -d NAME sets one";
    case 10: return "the remote print server does not answer: check it and the network";
    // A link, or another file, in the list's place in a folder that other
    // users may write: nothing was sent.
    case 11: return "the list was replaced in a shared folder: print from one of your own";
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
  for (const char* const* entry = launcher_.environment(); *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, name, sizeof name - 1) == 0) return *entry + sizeof name - 1;
  }
  return launcher_.defaultInterpreter();
}

CommandShell::Call CommandShell::prepare(std::string_view command) {
  if (command.size() > maximumCommand) throw RunError(5);
  Call call;
  if (!command.empty()) call.arguments = {"/C", std::string(command)};
  call.program = interpreter();
  call.shipped = isShippedInterpreter(call.program, launcher_.defaultInterpreter());
  return call;
}

Launched CommandShell::run(const Call& call, WaitingScreen* screen) {
  return launcher_.runProgram(call.program, call.arguments, screen);
}

std::string CommandShell::outcome(const Call& call, const Launched& launched) {
  if (launched == Launch::noMemory) throw RunError(7);
  if (launched == Launch::noHandle) throw RunError(67);
  if (launched == Launch::refused) throw RunError(5);
  // The run goes on whatever the command did; only the user is told, in
  // one line that fits the 80 columns below the screen.
  if (launched.signal == 0 && launched.status == 0) return {};
  if (launched.signal == 0 && call.shipped) {
    if (const char* cause = shippedInterpreterCause(launched.status)) {
      return *cause == '\0' ? std::string() : "quorvalist: " + std::string(cause) + "\n";
    }
  }
  const std::string how = launched.signal != 0 ? "by signal " + std::to_string(launched.signal)
                                               : "with status " + std::to_string(launched.status);
  return "quorvalist: the print command ended " + how + ": the list may not be printed\n";
}

}  // namespace quorvalist
