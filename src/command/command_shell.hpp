// The command interpreter: running one command line through the
// interpreter that COMSPEC names, or the one the host has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/standard_output.hpp"
#include "host/launcher.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

class CommandShell {
 public:
  // The longest command the interpreter's tail can carry after "/C ".
  static constexpr std::size_t maximumCommand = 124;

  // `commandScreen` shows what the command writes on a terminal of its own;
  // null: it inherits the standard handles.
  CommandShell(Launcher& launcher, TextScreen& screen, StandardOutput& output,
               WaitingScreen* commandScreen)
      : system_(launcher), screen_(screen), output_(output), commandScreen_(commandScreen) {}

  // Runs the command line through the command interpreter and returns when
  // it has ended, whatever it did; for a command that ended with a status
  // other than 0, or by a signal, it returns one line for the standard
  // error that says so (else nothing); the shipped interpreter's statuses
  // 3, 4 and 5, when COMSPEC names no other, are told by their cause (the
  // scheduler not running, the printer stopped, the printer refusing
  // jobs). Throws 5 "Illegal function call" for
  // a command over 124 characters (before anything else happens), 7 "Out of
  // memory" when the interpreter cannot be started for lack of memory or
  // processes, 67 "Too many files" for lack of a file handle, and 5 when it
  // cannot be started at all (all after the screen is taken back).
  std::string run(std::string_view command);

  // The interpreter: the text after the first environment entry that begins
  // with exactly "COMSPEC=", else the interpreter shipped with the program.
  std::string interpreter();

 private:
  Launcher& system_;
  TextScreen& screen_;
  StandardOutput& output_;
  WaitingScreen* commandScreen_;
};

}  // namespace quorvalist
