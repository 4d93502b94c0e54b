// The command interpreter: running one command line through the
// interpreter that COMSPEC names, or the one the host has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/launcher.hpp"
#include "host/waiting_screen.hpp"

namespace quorvalist {

class CommandShell {
 public:
  // The longest command the interpreter's tail can carry after "/C ".
  static constexpr std::size_t maximumCommand = 124;

  // A command line made ready for the interpreter.
  struct Call {
    std::string program;                 // the interpreter
    std::vector<std::string> arguments;  // "/C" and the command; none for an empty one
    bool shipped = false;                // the interpreter shipped with the program
  };

  explicit CommandShell(Launcher& launcher) : launcher_(launcher) {}

  // The command line as the interpreter is to run it. Throws 5 "Illegal
  // function call" for a command over 124 characters.
  Call prepare(std::string_view command);
  // Runs the call and returns when the interpreter has ended, whatever it
  // did. `screen` shows what the command writes on a terminal of its own;
  // null: it inherits the standard handles.
  Launched run(const Call& call, WaitingScreen* screen);
  // How the call fared: for a command that ended with a status other than
  // 0, or by a signal, one line for the standard error that says so (else
  // nothing); the shipped interpreter's statuses 3 to 11, when COMSPEC
  // names no other, are told by their cause and its fix (the scheduler not
  // running, the printer stopped, the printer refusing jobs, no default
  // printer, a default that names none, a remote server that does not
  // answer, a list replaced in a shared folder), but for 6, an empty list,
  // which its answer told. Throws 7 "Out of memory" when the interpreter
  // could not be started for lack of memory or processes, 67 "Too many
  // files" for lack of a file handle, and 5 when it could not be started
  // at all.
  static std::string outcome(const Call& call, const Launched& launched);

  // The interpreter: the text after the first environment entry that begins
  // with exactly "COMSPEC=", else the interpreter shipped with the program.
  std::string interpreter();

 private:
  Launcher& launcher_;
};

}  // namespace quorvalist
