/*
 * Sorts the command tail into print switch, help, version or ignored text, and runs a command
 * through an interpreter. The tail is fetched from the system again at each question, so nothing
 * is cached between them. A run settles the interpreter first, then lends the screen out for the
 * launch and reports a failed launch only once the screen is back.
 */
#include "console/command_shell.hpp"

#include <cstring>
#include <vector>

#include "console/run_error.hpp"

namespace quorvalist {

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& byte : upper) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
  }
  return upper;
}

std::string commandLineText(System& system) {
  const std::string tail = system.commandTail();
  std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  // The length 2 is given because the NUL would otherwise end the set. Two spaces, "/pr" and a CR
  // give start 2 and end 5, hence "/PR".
  std::size_t end = tail.find_first_of(std::string_view("\r\0", 2), start);
  return upperCase(std::string_view(tail).substr(start, end == std::string::npos ? end : end - start));
}

bool isPrintSwitch(System& system) { return upperCase(commandLineText(system)) == "/PR"; }

Request requestOf(System& system) {
  const std::string text = commandLineText(system);
  if (text == "--HELP" || text == "-H" || text == "/?") return Request::help;
  if (text == "--VERSION") return Request::version;
  return Request::listing;
}

std::string ignoredCommandLine(System& system) {
  if (commandLineText(system).empty() || isPrintSwitch(system)) return {};
  // The command line as typed after its leading spaces, its control bytes
  // made harmless.
  std::string typed = system.commandTail();
  typed.erase(0, typed.find_first_not_of(' '));
  for (char& byte : typed) {
    // Without the cast, bytes from 128 up could be negative and turn into "?" as well.
    if (static_cast<unsigned char>(byte) < 32 || byte == 127) byte = '?';
  }
  return "quorvalist: the command line \"" + typed +
         "\" is not the print switch /PR; the list was made, nothing was printed\n";
}

std::string CommandShell::interpreter() {
  static constexpr char name[] = "COMSPEC=";
  for (const char* const* entry = system_.environment(); *entry != nullptr; ++entry) {
    // sizeof counts the closing NUL, so 8 characters are compared, in exact letter case.
    if (std::strncmp(*entry, name, sizeof name - 1) == 0) return *entry + sizeof name - 1;
  }
  return system_.defaultInterpreter();
}

void CommandShell::run(std::string_view command) {
  if (command.size() > maximumCommand) throw RunError(5);
  std::vector<std::string> arguments;
  if (!command.empty()) arguments = {"/C", std::string(command)};
  const std::string program = interpreter();

  // Giving memory back to the system has no counterpart here: the
  // interpreter is a process with memory of its own.
  output_.flush();
  screen_.handOver();
  const Launch launch = system_.runProgram(program, arguments, commandScreen_);
  // This comes before the throws below, so a failed launch does not leave the screen handed over.
  screen_.takeBack();

  if (launch == Launch::noMemory) throw RunError(7);
  if (launch == Launch::refused) throw RunError(5);
}

}  // namespace quorvalist
